/*
 * Serves map tiles over local HTTP for tests: each request is logged with its headers, answered
 * after 30 ms, and the number of requests awaiting an answer is tracked with its peak. A tile path
 * gets a solid 256-pixel PNG whose colour follows from z, x and y, a conditional request gets 304,
 * any other path gets 404. Sockets are children of the server, which lets stop() find and abort
 * them.
 */
#include "TileServer.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace vantrel::test {

namespace {

constexpr int AnswerDelayMs = 30;

QByteArray header(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n')) {
        const int colon = line.indexOf(':');
        // The first line whose name before a colon matches, in any case, wins; trimming drops the
        // line's carriage return, and an absent header gives an empty array.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

QByteArray pngTile(const QColor& colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor TileServer::tileColour(int z, int x, int y)
{
    // Tile 2/3/5 is (80, 21, 55).
    return QColor((z * 40) % 256, (x * 7) % 256, (y * 11) % 256);
}

TileServer::TileServer(QByteArray cacheControl, QObject* parent) : QObject(parent), cacheControl_(std::move(cacheControl))
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            // Parenting to the server lets stop() find the socket among its children.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void TileServer::stop()
{
    server_.close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->abort();
}

QString TileServer::tileTemplate() const
{
    return QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort());
}

void TileServer::read(QTcpSocket* socket)
{
    // Bytes are kept per socket, since a request may arrive over several reads and several may
    // arrive in one.
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    int end;
    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
        const QByteArray request = buffer.left(end);
        buffer.remove(0, end + 4);
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        TileRequest logged;
        // A request line with no path logs an empty one, which gets 404.
        logged.path = QString::fromLatin1(words.value(1));
        logged.userAgent = header(request, "User-Agent");
        logged.cacheControl = header(request, "Cache-Control");
        logged.pragma = header(request, "Pragma");
        logged.conditional = !header(request, "If-None-Match").isEmpty() || !header(request, "If-Modified-Since").isEmpty();
        requests_ << logged;
        // open_ counts requests awaiting their answer; mostOpen_ keeps its highest value.
        mostOpen_ = std::max(mostOpen_, ++open_);
        // The timer is bound to the socket, so it does not fire once the socket is gone.
        QTimer::singleShot(AnswerDelayMs, socket, [this, socket, logged] {
            --open_;
            const QRegularExpressionMatch tile =
                QRegularExpression(R"(^/(\d+)/(\d+)/(\d+)\.png$)").match(logged.path);
            QByteArray answer;
            if (!tile.hasMatch()) {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            } else if (logged.conditional) {
                // The path doubles as the ETag; a 304 carries no body.
                answer = "HTTP/1.1 304 Not Modified\r\nCache-Control: " + cacheControl_ + "\r\nETag: \"" +
                         logged.path.toLatin1() + "\"\r\n\r\n";
            } else {
                const QByteArray body =
                    pngTile(tileColour(tile.captured(1).toInt(), tile.captured(2).toInt(), tile.captured(3).toInt()));
                answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: " + cacheControl_ +
                         "\r\nETag: \"" + logged.path.toLatin1() + "\"\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
            }
            // The connection stays open, so a client may send further requests on it.
            socket->write(answer);
        });
    }
}

} // namespace vantrel::test
