// A window of known widgets for the tests of window parts: a row of buttons along the top (one of
// them too small to be worth a capture), a list on the left and a text area filling the rest. It
// is placed at the position of its arguments ("a11ywindow X Y") and, once shown and at every line
// on its input, prints each widget's rectangle on the desktop, one a line ("name x y width
// height"), then "shown".
// Run it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 for its widgets to be on the accessibility bus.

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

void print(const char *name, const QWidget *widget)
{
    const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    std::printf("%s %d %d %d %d\n", name, rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QPoint at(args.value(1).toInt(), args.value(2).toInt());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Parts"));
    window.setGeometry(QRect(at, QSize(600, 400)));
    auto *row = new QWidget(&window);
    row->setGeometry(0, 0, 600, 48);
    auto *open = new QPushButton(QStringLiteral("Open"), row);
    open->setGeometry(8, 8, 96, 32);
    auto *save = new QPushButton(QStringLiteral("Save"), row);
    save->setGeometry(112, 8, 96, 32);
    auto *tiny = new QPushButton(row);
    tiny->setGeometry(216, 16, 16, 16);
    auto *list = new QListWidget(&window);
    list->setGeometry(0, 48, 200, 352);
    list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    auto *text = new QPlainTextEdit(QStringLiteral("Some text"), &window);
    text->setGeometry(200, 48, 400, 352);
    window.show();

    const auto printAll = [&] {
        print("window", &window);
        print("row", row);
        print("open", open);
        print("save", save);
        print("tiny", tiny);
        print("list", list);
        print("text", text);
        print("textarea", text->viewport());
        std::printf("shown\n");
        std::fflush(stdout);
    };
    QTimer::singleShot(0, &app, printAll);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        if (read(STDIN_FILENO, line, sizeof line) <= 0)
            app.quit();
        else
            printAll();
    });
    return app.exec();
}
