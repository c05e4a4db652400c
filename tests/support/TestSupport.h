#pragma once

#include <QProcessEnvironment>

class QProcess;
#include <QString>

#include <functional>

namespace TestSupport {

// Runs the event loop until `condition` holds or `timeoutMs` passed; returns the condition.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Writes `bytes` to `path`, creating missing folders; returns the path.
QString writeFile(const QString& path, const QByteArray& bytes);
// A one-byte file at `path` (folders made as needed), modified at `seconds` since 1970 when given.
QString touch(const QString& path, qint64 seconds = 0);
// The bytes at `path` (empty when it cannot be read).
QByteArray readFile(const QString& path);

// Runs this test executable again with only `test` selected ("Suite.Name"), sharing this
// process's settings folder, and returns its exit code (-1 on a crash or timeout). The helper
// test calls `joinParentSettings()` first and skips itself when that returns false (a normal run).
int runHelperTest(const QString& test, const QProcessEnvironment& extra = {}, int timeoutMs = 60000);
// The same, without waiting: starts `test` in `helper`, for a test that works beside it.
void startHelperTest(QProcess& helper, const QString& test, const QProcessEnvironment& extra = {});
// In a helper process: points XDG_CONFIG_HOME at the parent's folder before anything opens the
// settings store; false when this process is not a helper.
bool joinParentSettings();

} // namespace TestSupport
