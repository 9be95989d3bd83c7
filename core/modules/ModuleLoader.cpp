#include "modules/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace ModuleLoader {

QString moduleDirectory()
{
    // The kernel's own link, right however the program was started (relative path, symlink, PATH).
    const QFileInfo executable(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return QDir::cleanPath(executable.absolutePath() + QLatin1Char('/') + QStringLiteral(KESTREL_MODULE_RELATIVE_DIR));
}

Symbol entryPoint(const char* fileName, const char* entryName)
{
    const QString path = moduleDirectory() + QLatin1Char('/') + QLatin1String(fileName);
    // RTLD_NOW: a library missing below the module fails here, with its name, not at a later call.
    // RTLD_LOCAL: the module's libraries stay out of the process's global symbol scope.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    void* address = dlsym(handle, entryName);
    if (!address) {
        const QString error = QString::fromLocal8Bit(dlerror());
        dlclose(handle);
        return {nullptr, error};
    }
    return {address, {}};
}

}
