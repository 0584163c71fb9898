#include "capture/history/drawinghistory.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QtTest>

namespace {

// A drawn item that counts how many of its kind are alive, so that a lost or twice-deleted item
// shows.
class Mark : public QGraphicsRectItem {
public:
    explicit Mark(int x)
        : QGraphicsRectItem(x, 0, 10, 10)
    {
        setFlag(ItemIsSelectable);
        setFlag(ItemIsMovable);
        ++alive;
    }
    ~Mark() override { --alive; }
    static int alive;
};

int Mark::alive = 0;

} // namespace

class TestDrawingHistory : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QGraphicsScene> m_scene;
    std::unique_ptr<DrawingHistory> m_history;
    QList<QGraphicsItem *> m_forgotten;
    QList<Mark *> m_marks;

    // Three items drawn one after another, each recorded as added.
    void drawThree()
    {
        for (int i = 0; i < 3; ++i) {
            auto *mark = new Mark(20 * i);
            m_scene->addItem(mark);
            m_history->added(mark);
            m_marks.append(mark);
        }
    }

    QList<QGraphicsItem *> stack() const { return m_scene->items(Qt::AscendingOrder); }

    QList<QGraphicsItem *> marks(const QList<int> &which) const
    {
        QList<QGraphicsItem *> result;
        for (int i : which)
            result.append(m_marks.at(i));
        return result;
    }

private Q_SLOTS:
    void init()
    {
        Mark::alive = 0;
        m_forgotten.clear();
        m_marks.clear();
        m_scene = std::make_unique<QGraphicsScene>();
        m_history = std::make_unique<DrawingHistory>(
            [this](QGraphicsItem *item) { m_forgotten.append(item); });
        m_history->setScene(m_scene.get());
    }

    void cleanup()
    {
        m_history.reset();
        m_scene.reset();
        QCOMPARE(Mark::alive, 0);
    }

    // Undo takes the newest item out first and tells the tools before it goes; redo puts the items
    // back in the order they were drawn.
    void undoAndRedoAdditions()
    {
        drawThree();
        m_history->undo();
        m_history->undo();
        QCOMPARE(stack(), marks({0}));
        QCOMPARE(m_forgotten, marks({2, 1}));
        QCOMPARE(Mark::alive, 3);
        m_history->redo();
        m_history->redo();
        QCOMPARE(stack(), marks({0, 1, 2}));
        QVERIFY(!m_history->canRedo());
    }

    // Deleted items come back unselected at the place in the stack they left, so that Delete
    // with nothing selected takes the same item again.
    void undoRestoresDeletedItemsInPlace_data()
    {
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("bottom") << QList<int>{0} << QList<int>{1, 2};
        QTest::newRow("middle") << QList<int>{1} << QList<int>{0, 2};
        QTest::newRow("top") << QList<int>{2} << QList<int>{0, 1};
        QTest::newRow("two apart, listed top first") << QList<int>{2, 0} << QList<int>{1};
        QTest::newRow("two together") << QList<int>{0, 1} << QList<int>{2};
        QTest::newRow("all") << QList<int>{1, 2, 0} << QList<int>{};
    }

    void undoRestoresDeletedItemsInPlace()
    {
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, left);
        drawThree();
        for (QGraphicsItem *item : marks(removed))
            item->setSelected(true);
        m_history->remove(marks(removed));
        QCOMPARE(stack(), marks(left));
        QCOMPARE(m_forgotten.size(), removed.size());
        m_history->undo();
        QCOMPARE(stack(), marks({0, 1, 2}));
        QVERIFY(m_scene->selectedItems().isEmpty());
        m_history->redo();
        QCOMPARE(stack(), marks(left));
    }

    // A new step drops what could have been redone, and with it the items only those steps held;
    // items back in the scene stay.
    void newStepDropsTheRedoSteps()
    {
        drawThree();
        m_history->remove(marks({0}));
        m_history->undo(); // the first item is back
        m_history->undo(); // the third item is out
        QCOMPARE(Mark::alive, 3);
        auto *mark = new Mark(100);
        m_scene->addItem(mark);
        m_history->added(mark);
        QCOMPARE(Mark::alive, 3);
        QVERIFY(!m_history->canRedo());
        QCOMPARE(stack(), (QList<QGraphicsItem *>{m_marks.at(0), m_marks.at(1), mark}));
        m_history->undo();
        m_history->undo();
        QCOMPARE(stack(), marks({0}));
    }

    // Clearing deletes the items out of the scene once; those in it are the scene's.
    void clearDeletesWhatOnlyTheHistoryHeld()
    {
        drawThree();
        m_history->remove(marks({1}));
        m_history->undo();
        m_history->undo(); // the third item is out
        m_history->remove(marks({0}));
        m_history->clear();
        QCOMPARE(Mark::alive, 1);
        QCOMPARE(stack(), marks({1}));
        QVERIFY(!m_history->canUndo());
    }

    // What the scene dragged between press and release is one step; a press without a drag is
    // none.
    void movesAreOneStep()
    {
        drawThree();
        m_history->watchMoves();
        m_marks.at(0)->setPos(5, 7);
        m_marks.at(2)->setPos(-3, 4);
        m_history->recordMoves();
        m_history->watchMoves();
        m_history->recordMoves();
        m_history->undo();
        QCOMPARE(m_marks.at(0)->pos(), QPointF(0, 0));
        QCOMPARE(m_marks.at(2)->pos(), QPointF(0, 0));
        QCOMPARE(stack(), marks({0, 1, 2}));
        m_history->redo();
        QCOMPARE(m_marks.at(0)->pos(), QPointF(5, 7));
        QCOMPARE(m_marks.at(2)->pos(), QPointF(-3, 4));
    }

    // A step between press and release ends the watch: it may have deleted a watched item.
    void stepDuringADragEndsTheWatch()
    {
        drawThree();
        m_history->watchMoves();
        m_history->undo();             // the third item is out, held by the history
        m_history->remove(marks({0})); // drops the step that held the third item
        QCOMPARE(Mark::alive, 2);
        m_marks.at(1)->setPos(9, 9);
        m_history->recordMoves();
        m_history->undo();
        QCOMPARE(stack(), marks({0, 1}));
        QCOMPARE(m_marks.at(1)->pos(), QPointF(9, 9));
    }
};

QTEST_MAIN(TestDrawingHistory)
#include "tst_drawinghistory.moc"
