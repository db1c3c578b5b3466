/*
 * Chooses the update server's base address, from the environment or from the build, and joins it
 * with a path into a URL that is returned only when the base is https with a host and has no query
 * or fragment.
 */
#include "update/UpdateServer.h"

#include <QtGlobal>

#ifndef BRONTLE_UPDATE_SERVER_DEFAULT
#error "BRONTLE_UPDATE_SERVER_DEFAULT comes from the build (core/update/module.cmake)"
#endif

QString DefaultUpdateServer() { return QStringLiteral(BRONTLE_UPDATE_SERVER_DEFAULT); }

QString UpdateServerBase()
{
    QString base = qEnvironmentVariableIsSet("BRONTLE_UPDATE_SERVER") ? qEnvironmentVariable("BRONTLE_UPDATE_SERVER")
                                                                       : DefaultUpdateServer();
    base = base.trimmed();
    // Every trailing slash is dropped so that the paths, which start with "/", join without a
    // doubled slash.
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

QUrl UpdateServerUrl(const QString& path)
{
    const QUrl base(UpdateServerBase(), QUrl::StrictMode);
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty() || base.hasQuery() ||
        base.hasFragment())
        return {};
    QUrl url(base.toString() + path, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}
