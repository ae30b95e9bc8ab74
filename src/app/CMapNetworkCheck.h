#pragma once
// Whether the map's tiles can come: the system's view of the network (where
// Qt has a backend for it) and a short TCP connect to the tile host. Never
// blocks: the answer comes as a signal with the warning text to show, 0 when
// all is well, 329 without a network, 157 when the tile host is unreachable.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QTimer;

namespace zr::app {

class CMapNetworkCheck : public QObject {
    Q_OBJECT
  public:
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kNoNetwork = 329;
    static constexpr int kHostUnreachable = 157;

    explicit CMapNetworkCheck(QObject* parent = nullptr);
    ~CMapNetworkCheck() override;

    // The host and port a tile template such as
    // "https://{s}.tile.example.org/{z}/{x}/{y}.png" asks; an invalid URL
    // when it names none.
    static QUrl TileHostUrl(const QString& tileTemplate);

    // Starts a check of the template's host; the previous one is dropped.
    void Start(const QString& tileTemplate);
    // The result of the last finished check (-1 while none finished).
    int LastResult() const { return m_lastResult; }

  signals:
    void finished(int warningText);

  private:
    void Finish(int result);
    void OnReachabilityChanged();

    QPointer<QTcpSocket> m_socket;
    QTimer* m_timer = nullptr;
    QString m_template;
    int m_lastResult = -1;
};

}  // namespace zr::app
