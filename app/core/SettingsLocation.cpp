#include "app/core/SettingsLocation.h"

#include "engine/Platform.h"
#include "engine/TextHelpers.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

std::string settingsFilePath(const std::string &programFolder, bool programFolderWritable,
                             const std::string &configFolder)
{
    if (programFolderWritable)
        return programFolder + "settings.ini";
    return configFolder + "/quarlow/settings.ini";
}

std::string settingsFilePath()
{
    const std::string folder = platform::appDirectory();
    // An installed program's folder belongs to the system: its settings go to the
    // user's configuration folder instead. A program under /usr counts as installed
    // even for root, who could write there.
    const bool writable = ::access(folder.c_str(), W_OK) == 0 && folder.rfind("/usr/", 0) != 0;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!writable)
        QDir().mkpath(config + "/quarlow");
    return settingsFilePath(folder, writable, config.toLocal8Bit().toStdString());
}

std::string settingsReadPath(const std::string &writePath, const std::string &programFolder)
{
    struct stat facts;
    if (::stat(writePath.c_str(), &facts) == 0)
        return writePath;
    const std::string beside = programFolder + "settings.ini";
    return ::stat(beside.c_str(), &facts) == 0 ? beside : writePath;
}

std::string settingsReadPath() { return settingsReadPath(settingsFilePath(), platform::appDirectory()); }
