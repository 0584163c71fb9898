// A stand-in for Plasma's system dialog, which only the whole Plasma workspace ships: the test
// sessions' portal backend loads it for its dialogs and, asked without a dialog, only presents it.
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15 as QQC2

Window {
    id: root
    visible: false
    property string iconName
    property string mainText
    property string subtitle
    property bool acceptable: true
    property int standardButtons
    property list<QtObject> actions
    property alias dialogButtonBox: box
    default property alias content: holder.data
    signal accept()
    signal reject()

    function present() {}

    Item { id: holder }
    QQC2.DialogButtonBox { id: box; standardButtons: root.standardButtons }
}
