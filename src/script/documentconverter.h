#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <memory>

class QTemporaryDir;

// Turns one .doc or .docx file into plain text with a headless LibreOffice, without blocking
// the event loop. Everything LibreOffice writes (a copy of the document, its profile, its
// temporary files, the text) stays in a private temporary folder that is removed at the end.
class DocumentConverter : public QObject
{
    Q_OBJECT

public:
    enum Status {
        Idle,
        Running,
        Succeeded,
        NotInstalled, ///< no soffice or libreoffice program was found
        FileUnreadable, ///< the document could not be read
        Failed, ///< LibreOffice did not start, crashed or wrote no text
        TimedOut, ///< killed after the time limit
        Cancelled,
        PasswordProtected, ///< the document is encrypted with a password
    };
    Q_ENUM(Status)

    explicit DocumentConverter(QObject *parent = nullptr);
    ~DocumentConverter() override;

    /// Starts converting the file at `path`. `finished` always follows, never from within
    /// this call, also when the conversion cannot even begin.
    void start(const QString &path);
    /// Stops a running conversion at once; `finished(false)` is emitted before this returns.
    void cancel();

    bool isRunning() const { return m_status == Running; }
    Status status() const { return m_status; }
    /// The document's text; empty unless the status is Succeeded.
    QString text() const { return m_text; }
    /// Why the conversion failed, as a sentence for the user; empty on success.
    QString errorString() const { return m_errorString; }
    /// The file being converted, as given to start().
    QString sourcePath() const { return m_sourcePath; }
    /// The private folder of the running conversion; empty when none runs.
    QString workingDirectory() const;

    /// Milliseconds a conversion may take before LibreOffice is killed (0: no limit).
    int timeout() const { return m_timeout; }
    void setTimeout(int ms) { m_timeout = ms; }
    /// The limit new converters start with: 120 s unless changed.
    static int defaultTimeout();
    static void setDefaultTimeout(int ms);

    /// True for a .docx (or other Office file) or an OpenDocument file encrypted with a
    /// password, which LibreOffice cannot open without asking for it.
    static bool isPasswordProtected(const QString &path);
    /// Removes the private folders that copies of Rolvane killed outright left behind, and ends
    /// the LibreOffice still running in them. Folders of running copies are left alone.
    static void removeStaleFolders();

    /// The LibreOffice program found on this system, or empty.
    static QString findOffice();

signals:
    void finished(bool ok);

private:
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);
    void onTimeout();
    void readOutput();
    void finish(Status status, const QString &error);
    void finishLater(Status status, const QString &error);
    void stopProcess();
    QString displayName() const;

    QProcess m_process;
    QTimer m_timer;
    std::unique_ptr<QTemporaryDir> m_dir;
    Status m_status = Idle;
    QString m_sourcePath;
    QString m_text;
    QString m_errorString;
    QByteArray m_output;
    qint64 m_group = 0; ///< process group of the running LibreOffice
    int m_timeout;
};
