// A tile server on 127.0.0.1 for the map's tests: HTTP/1.1 with keep-alive,
// answering GET /Z/X/Y.png with a generated tile, a little later, so that
// requests a client sends at once overlap here. It logs each request and
// counts the requests open at once and the connections.
#pragma once

#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace vantrel::test {

struct TileRequest {
    QString path;
    QByteArray userAgent;
    QByteArray cacheControl; // what the client asked of caches
    QByteArray pragma;
    bool conditional = false; // If-None-Match or If-Modified-Since
};

class TileServer : public QObject {
    Q_OBJECT

public:
    // `cacheControl` goes into every answer ("max-age=N").
    explicit TileServer(QByteArray cacheControl = "max-age=86400", QObject* parent = nullptr);

    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    void stop();
    QString tileTemplate() const;

    const QList<TileRequest>& requests() const { return requests_; }
    int mostOpenAtOnce() const { return mostOpen_; }
    int connections() const { return connections_; }

    // The colour of the generated tile: one per zoom, column and row.
    static QColor tileColour(int z, int x, int y);

private:
    void read(class QTcpSocket* socket);

    QTcpServer server_;
    QByteArray cacheControl_;
    QList<TileRequest> requests_;
    QHash<class QTcpSocket*, QByteArray> buffers_;
    quint16 port_ = 0;
    int open_ = 0;
    int mostOpen_ = 0;
    int connections_ = 0;
};

// A PNG tile of one colour.
QByteArray pngTile(const QColor& colour);

} // namespace vantrel::test
