#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class ToolToggle;

// The media player's settings section: "Open Media…", the default-viewer toggles, the player
// preferences shared with the suite (end action, long skip, resume, slideshow speed) and the
// watch-history summary with "Clear Watch History…". Every row shows the store's value and
// writes straight back to it; the section keeps no setting of its own. Refreshes the default
// viewer each time it is shown.
class MediaPlayerSection : public QWidget {
    Q_OBJECT

public:
    explicit MediaPlayerSection(QWidget* parent = nullptr);

    // "N in Continue Watching & Recently Played · H hidden · P private folder(s)".
    static QString historySummary(int records, int hidden, int privateFolders);

Q_SIGNALS:
    // "Open Media…": the host lets the user choose files for the player.
    void openMedia();
    // "Media Library" and "Hidden Items": the host opens the library window (on the hidden items).
    void openLibrary();
    void openHidden();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void reloadDefaults();
    void reloadHistory();

    ToolToggle* m_videos = nullptr;
    ToolToggle* m_pictures = nullptr;
    ToolToggle* m_resume = nullptr;
    QComboBox* m_endAction = nullptr;
    QComboBox* m_longSkip = nullptr;
    QComboBox* m_slideshow = nullptr;
    QLabel* m_history = nullptr;
    QPushButton* m_clearHistory = nullptr;
    QLabel* m_defaultsNote = nullptr;
};
