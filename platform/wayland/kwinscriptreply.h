#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QObject>
#include <QString>

// The object that the program's KWin script calls back with its answer. It takes one answer: from
// the bus name that owned org.kde.KWin when the script was loaded, for the request it waits for.
// Calls from anyone else are refused, so no other program can slip in a list of its own.
class KWinScriptReply : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glimra.KWinScriptReply")

public:
    static const QString kPath;

    KWinScriptReply(const QString &kwin, const QString &request);

    bool isAnswered() const { return m_answered; }
    QByteArray text() const { return m_text; }

public Q_SLOTS:
    void answer(const QString &request, const QString &text);

Q_SIGNALS:
    void answered();

private:
    QString m_kwin;
    QString m_request;
    QByteArray m_text;
    bool m_answered = false;
};
