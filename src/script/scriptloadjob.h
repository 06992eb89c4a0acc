#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// A script file being read on a worker thread (plain text, Markdown, PDF), for the caller to
// show progress and offer Cancel. finished() follows the end of the reading, cancelled or not.
class ScriptLoadJob : public QObject
{
    Q_OBJECT

public:
    explicit ScriptLoadJob(const QString &path, QObject *parent = nullptr)
        : QObject(parent)
        , m_path(path)
    {
    }

    QString sourcePath() const { return m_path; }
    /// Asks the reading to stop; the load then fails as cancelled.
    void cancel()
    {
        m_cancelled = true;
        emit cancelRequested();
    }
    bool isCancelled() const { return m_cancelled; }
    const std::atomic_bool &cancelFlag() const { return m_cancelled; }

signals:
    void finished();
    void cancelRequested();

private:
    QString m_path;
    std::atomic_bool m_cancelled { false };
};
