#include "WexloBar/platform/AuthClient.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString kDomain = QStringLiteral("Auth");

// 28 characters of [A-Za-z0-9] from the system's random source.
QString makeUserId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 28; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

} // namespace

LocalAuthClient::LocalAuthClient(QString filePath) : m_filePath(std::move(filePath)) {}

bool LocalAuthClient::isValidUserId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

std::optional<QString> LocalAuthClient::currentUserId() const
{
    if (m_userId)
        return m_userId;
    // Read once a user exists; the file is a few bytes, so the GUI thread can read it.
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString id = QString::fromUtf8(file.readAll()).trimmed();
    if (!isValidUserId(id))
        return std::nullopt;
    m_userId = id;
    return m_userId;
}

QCoro::Task<QString> LocalAuthClient::signInAnonymously()
{
    const std::optional<QString> current = currentUserId(); // a plain local: see AuthManager
    if (current)
        co_return *current;
    // A file that exists but gives no id is kept: replacing it would change the identity of
    // this installation.
    if (QFileInfo::exists(m_filePath))
        throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                 QStringLiteral("the identity file %1 cannot be read or holds no valid id").arg(m_filePath));
    const QString id = makeUserId();
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw HostedServiceError(kDomain, HostedServiceError::Code::unavailable,
                                 QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(id.toUtf8() + '\n');
    if (!file.commit())
        throw HostedServiceError(kDomain, HostedServiceError::Code::unavailable,
                                 QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString()));
    m_userId = id;
    co_return id;
}
