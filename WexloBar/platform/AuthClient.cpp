#include "WexloBar/platform/AuthClient.h"

#include "WexloBar/platform/AtomicFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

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
    const QByteArray contents = file.read(256);
    // The id is written with its line break in one piece: without it the file was cut off.
    if (!contents.endsWith('\n'))
        return std::nullopt;
    const QString id = QString::fromUtf8(contents).trimmed();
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
    // A file that exists but gives no id (empty, cut off by a full disk, unreadable) holds no
    // identity to keep: without a new one every later start would fail to sign in.
    const bool replacing = QFileInfo::exists(m_filePath);
    const QString id = makeUserId();
    // Written whole or not at all, so that no start finds a cut-off id.
    if (const auto error = AtomicFile::replace(m_filePath, id.toUtf8() + '\n', QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw HostedServiceError(kDomain, HostedServiceError::Code::unavailable,
                                 QStringLiteral("cannot write %1: %2").arg(m_filePath, *error));
    if (replacing)
        qWarning().noquote() << "[auth] the identity file" << m_filePath
                             << "held no valid id; it was replaced by a new identity";
    m_userId = id;
    co_return id;
}
