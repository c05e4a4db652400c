#pragma once

#include <QFileDialog>
#include <QStringList>

// The open panel of the converter: several files and folders at once (Qt's own dialog, since
// the desktop portals choose either files or folders), with an optional message, or a folder
// chooser whose confirm button reads "Save Here". Opened window-modal with `open`; the chosen
// paths arrive through `chosen`. Deletes itself when closed. Main thread.
class FileChooser : public QFileDialog {
    Q_OBJECT

public:
    enum class Mode { filesAndFolders, folder };

    FileChooser(Mode mode, const QString& message, QWidget* parent = nullptr);

    void accept() override;

Q_SIGNALS:
    void chosen(const QStringList& paths);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Directory mode names the name box "Directory:" and lists only "Directories" as the type
    // (set again each time the dialog is shown), while files are what is mostly picked here.
    void relabelForFiles();

    Mode m_mode;
};
