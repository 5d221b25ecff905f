/*
 * Fetches one picture of a VNC server's screen over a loopback connection and turns it into grey
 * pixels. GrabVncScreen goes through the handshake in the fixed order of the protocol, asks for
 * the whole screen once and returns the first update that arrives. Connection supplies
 * exact-length reads and big-endian numbers. The stream has no markers to find the place again, so
 * each message has to be consumed to its last byte, and a failed step gives up with an empty
 * result.
 */
#include "tests/app/vnc_screen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace phonetest {

namespace {

// Owns the socket from the constructor to the destructor. A descriptor of -1 means there is no
// connection, and ok() has to be asked before the first read.
class Connection {
public:
    explicit Connection(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return;
        // Limits each wait for data to five seconds, so a server that falls silent makes Read fail
        // instead of hanging the test.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~Connection() {
        if (fd >= 0) close(fd);
    }
    bool ok() const { return fd >= 0; }

    // A stream socket may hand over fewer bytes than asked, so this loops until size bytes are in.
    // A closed connection (0), an error or the timeout (-1) returns false, and data may then be
    // partly filled.
    bool Read(void* data, size_t size) {
        auto* p = static_cast<uint8_t*>(data);
        while (size > 0) {
            ssize_t n = recv(fd, p, size, 0);
            if (n <= 0) return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    bool Write(const std::vector<uint8_t>& bytes) {
        // A partial send counts as a failure. MSG_NOSIGNAL turns a connection closed by the server
        // into an error result, where SIGPIPE would end the test process.
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool U8(uint8_t& v) { return Read(&v, 1); }
    bool U16(uint16_t& v) {
        uint8_t b[2];
        if (!Read(b, 2)) return false;
        // The protocol sends the high byte first: 0x01 0xE0 gives 480.
        v = uint16_t(b[0] << 8 | b[1]);
        return true;
    }
    bool U32(uint32_t& v) {
        uint8_t b[4];
        if (!Read(b, 4)) return false;
        // Widened before shifting, because a byte promotes to int and shifting it by 24 could
        // reach the sign bit.
        v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        return true;
    }

private:
    int fd = -1;
};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace

// The address leaves the port at 0, so bind lets the system choose a free one and getsockname
// tells which. Returns 0 when either call fails.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::optional<testsupport::GreyImage> GrabVncScreen(int port) {
    Connection c(port);
    if (!c.ok()) return std::nullopt;
    // Version: answer with the server's own 3.3, 3.7 or 3.8.
    char version[12];
    if (!c.Read(version, 12) || std::memcmp(version, "RFB 003.", 8) != 0) return std::nullopt;
    if (!c.Write(std::vector<uint8_t>(version, version + 12))) return std::nullopt;
    // The digits stand at offsets 8 to 10 of the 12-byte greeting: "RFB 003.008" gives 8.
    int minor = (version[8] - '0') * 100 + (version[9] - '0') * 10 + (version[10] - '0');
    if (minor >= 7) {
        uint8_t count = 0;
        if (!c.U8(count) || count == 0) return std::nullopt;
        std::vector<uint8_t> types(count);
        if (!c.Read(types.data(), count)) return std::nullopt;
        bool none = false;
        // Type 1 is "no authentication", the only one spoken here.
        for (uint8_t t : types) none = none || t == 1;
        if (!none || !c.Write({1})) return std::nullopt;
        // From 3.8 on a result follows even without authentication. With 3.7 the next bytes
        // already belong to a later step, so reading one there would lose the place.
        if (minor >= 8) {
            uint32_t result = 1;
            if (!c.U32(result) || result != 0) return std::nullopt;
        }
    } else {
        // A 3.3 server picks the security type itself and sends it as a 32-bit number; there is no
        // list to choose from.
        uint32_t security = 0;
        if (!c.U32(security) || security != 1) return std::nullopt;
    }
    // Shared session; the server's size, format and name.
    if (!c.Write({1})) return std::nullopt;
    uint16_t width = 0, height = 0;
    uint8_t format[16];
    uint32_t nameLength = 0;
    if (!c.U16(width) || !c.U16(height) || !c.Read(format, 16) || !c.U32(nameLength) || nameLength > 4096)
        return std::nullopt;
    std::vector<uint8_t> name(nameLength);
    // The name is not used, but its bytes must be taken off the stream before the first message.
    if (nameLength && !c.Read(name.data(), nameLength)) return std::nullopt;

    // 32-bit little-endian true colour, raw rectangles, the whole screen.
    std::vector<uint8_t> setFormat{0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    std::vector<uint8_t> setEncodings{2, 0, 0, 1, 0, 0, 0, 0};
    // The 0 after the message type asks for a full update rather than just the changes.
    std::vector<uint8_t> request{3, 0};
    Put16(request, 0);
    Put16(request, 0);
    Put16(request, width);
    Put16(request, height);
    if (!c.Write(setFormat) || !c.Write(setEncodings) || !c.Write(request)) return std::nullopt;

    testsupport::GreyImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * height, 255);
    // Bells and cut text may arrive before the update and are read past. Another type ends the
    // exchange, as its length is unknown here.
    for (;;) {
        uint8_t type = 0;
        if (!c.U8(type)) return std::nullopt;
        if (type == 2) continue;  // bell
        if (type == 3) {          // cut text
            uint8_t pad[3];
            uint32_t length = 0;
            if (!c.Read(pad, 3) || !c.U32(length) || length > (1u << 20)) return std::nullopt;
            std::vector<uint8_t> text(length);
            if (length && !c.Read(text.data(), length)) return std::nullopt;
            continue;
        }
        if (type != 0) return std::nullopt;
        uint8_t pad = 0;
        uint16_t rectangles = 0;
        if (!c.U8(pad) || !c.U16(rectangles)) return std::nullopt;
        for (uint16_t r = 0; r < rectangles; ++r) {
            uint16_t x, y, w, h;
            uint32_t encoding;
            if (!c.U16(x) || !c.U16(y) || !c.U16(w) || !c.U16(h) || !c.U32(encoding) || encoding != 0)
                return std::nullopt;
            std::vector<uint8_t> row(size_t(w) * 4);
            for (uint16_t j = 0; j < h; ++j) {
                if (!c.Read(row.data(), row.size())) return std::nullopt;
                for (uint16_t i = 0; i < w; ++i) {
                    // Pixels outside the announced screen are dropped only after their row has
                    // been read, which keeps the stream in step.
                    if (x + i >= width || y + j >= height) continue;
                    const uint8_t* p = &row[size_t(i) * 4];  // blue, green, red, unused
                    // The weights add up to 100, so white stays 255 and pure red becomes 76.
                    image.pixels[size_t(y + j) * width + (x + i)] = uint8_t((p[2] * 30 + p[1] * 59 + p[0] * 11) / 100);
                }
            }
        }
        return image;
    }
}

}  // namespace phonetest
