#pragma once

#include <QTemporaryDir>

namespace QuenaraTest {

// Points HOME and the XDG folders of this process at a fresh temporary folder, so nothing the test does
// reaches the user's settings or documents folder.
class IsolatedHome final
{
public:
    IsolatedHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.filePath(QStringLiteral("Documents")); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral(".config/Halvex/Quenara.conf")); }

private:
    QTemporaryDir m_dir;
};

} // namespace QuenaraTest
