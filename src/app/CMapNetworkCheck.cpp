/*
 * Checks whether map tiles can be reached without blocking. Start first asks the system's
 * reachability backend, then opens a TCP connection to the template's host and port, with a
 * single-shot timer bounding the wait. Every path ends in Finish, which stops the timer, drops the
 * socket, stores the result and emits finished. Even the immediate answers go through the event
 * loop. A reachability change reruns Start with the last template, so a new result can arrive
 * unasked.
 */
#include "app/CMapNetworkCheck.h"

#include <QNetworkInformation>
#include <QTcpSocket>
#include <QTimer>

namespace zr::app {

namespace {

// The system's verdict where a backend exists; true when it knows of none.
bool SystemSaysOffline() {
    // The default backend is loaded on first use; when none loads, the answer is false and the TCP
    // connect alone decides.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return false;
    const auto* info = QNetworkInformation::instance();
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

}  // namespace

CMapNetworkCheck::CMapNetworkCheck(QObject* parent) : QObject(parent) {
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { Finish(kHostUnreachable); });
    // Without a backend no signal is connected, and network changes never rerun the check.
    if (QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                &CMapNetworkCheck::OnReachabilityChanged);
    }
}

CMapNetworkCheck::~CMapNetworkCheck() {
    if (m_socket) m_socket->abort();
}

QUrl CMapNetworkCheck::TileHostUrl(const QString& tileTemplate) {
    QString t = tileTemplate;
    t.replace(QLatin1String("{s}"), QLatin1String("a"));
    QUrl url(t);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    QUrl host;
    host.setScheme(scheme);
    host.setHost(url.host());
    host.setPort(url.port(scheme == QLatin1String("https") ? 443 : 80));
    return host;
}

void CMapNetworkCheck::Start(const QString& tileTemplate) {
    m_template = tileTemplate;
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_timer->stop();
    if (SystemSaysOffline()) {
        // Answer from the event loop, like every other result.
        QTimer::singleShot(0, this, [this] { Finish(kNoNetwork); });
        return;
    }
    const QUrl host = TileHostUrl(tileTemplate);
    if (!host.isValid()) {
        QTimer::singleShot(0, this, [this] { Finish(kHostUnreachable); });
        return;
    }
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // Each callback compares its socket with m_socket, so a late signal from a dropped socket
        // cannot finish the newer check.
        if (socket != m_socket) return;
        socket->abort();
        Finish(0);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket != m_socket) return;
        Finish(kHostUnreachable);
    });
    m_timer->start(kConnectTimeoutMs);
    socket->connectToHost(host.host(), static_cast<quint16>(host.port()));
}

void CMapNetworkCheck::Finish(int result) {
    m_timer->stop();
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_lastResult = result;
    emit finished(result);
}

void CMapNetworkCheck::OnReachabilityChanged() {
    // A change of the network asks the tile host again.
    if (!m_template.isEmpty()) Start(m_template);
}

}  // namespace zr::app
