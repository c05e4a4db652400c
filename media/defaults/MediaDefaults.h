#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>

// Whether the suite's media tool is the desktop's default application for videos and for
// pictures, and the switch that makes it so, through GIO's default-application calls (the
// user's mimeapps.list). Taking a group over remembers each type's previous default under
// "fx.player.previousDefault." + the group's name; giving it back restores those, or, for a
// type that had none, drops only our own default so the desktop's choice applies again. A refusal
// is logged, and `note` says why the toggle does not show what the user asked for. One shared
// instance; main thread.
class MediaDefaults : public QObject {
    Q_OBJECT

public:
    enum class Group { video, picture };

    // The media tool's desktop entry, which the toggles make the default.
    static inline const QString applicationId = QStringLiteral("org.halcyrin.Halcyrin.desktop");

    static MediaDefaults& shared();
    explicit MediaDefaults(QObject* parent = nullptr);

    static QList<Group> groups();
    // "video", "picture".
    static QString rawValue(Group group);
    // The group's content types in order; the first one decides `isDefault`.
    static QStringList types(Group group);
    // The store key of the group's remembered defaults.
    static QString previousDefaultKey(Group group);

    bool isDefault(Group group) const { return m_isDefault.value(group, false); }
    // The desktop id GIO names as the default for `type`, empty when none.
    static QString defaultFor(const QString& type);

    // Recomputes `isDefault` for both groups.
    void refresh();
    // Makes the media tool (on) or the previous default (off) the default for every type of the
    // group, one type per turn of the event loop; refusals are ignored. Then logs, refreshes and
    // emits `finished`.
    void set(Group group, bool on);
    // Why the last `set` of the group did not end in the state asked for; empty when it did.
    QString note(Group group) const;

Q_SIGNALS:
    void changed();
    void finished(MediaDefaults::Group group, bool on);

private:
    void step(Group group, bool on, QStringList remaining, quint64 generation);
    void finish(Group group, bool on);

    QMap<Group, bool> m_isDefault;
    // The first refusal of the current `set`, per group, for the log.
    QMap<Group, QString> m_refusal;
    QMap<Group, QString> m_note;
    QMap<Group, quint64> m_generation;
};
