/*
 * Keeps one note file open from open() onward, so that write(), on a crashing thread, only formats
 * into a static buffer through Writer and puts it out with pwrite, ftruncate and fsync. It never
 * allocates. The facts are turned into text at open() for the same reason. read() parses a note
 * left by an earlier run and accepts it only when its "end" line is there. clear() and discard()
 * empty the file, so the same crash is not recorded twice.
 */
#include "CrashNote.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <utility>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole note, facts included, must fit here; Writer drops whatever goes past.
constexpr size_t noteBytes = 16384;

std::atomic<int> noteFd = -1;
// Owned here: open() deletes the copy it replaces.
char* facts = nullptr; // "key=value\n" lines, NUL-terminated, made at open()
char buffer[noteBytes];

// Appends to buffer without allocating; what does not fit is left out.
struct Writer {
    size_t length = 0;

    void text(const char* s)
    {
        while (s && *s && length < noteBytes)
            buffer[length++] = *s++;
    }
    void line(const char* s)
    {
        // One line per value: line breaks inside it become blanks.
        while (s && *s && length < noteBytes) {
            const char c = *s++;
            buffer[length++] = (c == '\n' || c == '\r') ? ' ' : c;
        }
    }
    // Digits come out least significant first and are copied back reversed: -305 yields "503",
    // then "-", then "305". Negating through unsigned keeps the lowest long long from overflowing.
    void decimal(long long value)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            text("-");
        while (n && length < noteBytes)
            buffer[length++] = digits[--n];
    }
    // Always 16 zero-padded digits: 0x1f is written as 0x000000000000001f.
    void hex(unsigned long long value)
    {
        char digits[16];
        for (int i = 15; i >= 0; --i, value >>= 4)
            digits[i] = "0123456789abcdef"[value & 0xF];
        text("0x");
        for (char d : digits) {
            if (length < noteBytes)
                buffer[length++] = d;
        }
    }
};

} // namespace

bool CrashNote::open(const QString& path, const QMap<QString, QString>& noteFacts)
{
    QByteArray lines;
    for (auto it = noteFacts.cbegin(); it != noteFacts.cend(); ++it)
        lines += it.key().toUtf8() + '=' + QString(it.value()).replace(u'\n', u' ').toUtf8() + '\n';
    char* copy = new char[lines.size() + 1];
    std::memcpy(copy, lines.constData(), size_t(lines.size()) + 1);
    // Created without O_TRUNC, so an older note survives until write() or clear() rewrites it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        delete[] copy;
        return false;
    }
    delete[] std::exchange(facts, copy);
    const int previous = noteFd.exchange(fd);
    if (previous >= 0)
        ::close(previous);
    return true;
}

void CrashNote::write(int signal, void* const* frames, int frameCount, const char* reason)
{
    const int fd = noteFd.load();
    if (fd < 0)
        return;
    Writer w;
    w.text(facts);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    w.text("time=");
    w.decimal(now.tv_sec);
    w.text("\nsignal=");
    w.decimal(signal);
    w.text("\n");
    if (reason) {
        w.text("reason=");
        w.line(reason);
        w.text("\n");
    }
    for (int i = 0; i < frameCount; ++i) {
        w.text("frame=");
        w.hex(reinterpret_cast<unsigned long long>(frames[i]));
        w.text("\n");
    }
    // The end mark goes in even when the frames filled the buffer.
    w.length = w.length + 4 > noteBytes ? noteBytes - 4 : w.length;
    w.text("end\n");
    size_t written = 0;
    while (written < w.length) {
        // Explicit offsets from 0 replace the file's start whatever its position; the ftruncate
        // after it cuts off any longer, older tail.
        const ssize_t n = ::pwrite(fd, buffer + written, w.length - written, off_t(written));
        if (n <= 0)
            break;
        written += size_t(n);
    }
    [[maybe_unused]] const int truncated = ::ftruncate(fd, off_t(written));
    ::fsync(fd);
}

void CrashNote::clear()
{
    const int fd = noteFd.load();
    if (fd < 0)
        return;
    [[maybe_unused]] const int truncated = ::ftruncate(fd, 0);
    ::fsync(fd);
}

std::optional<CrashNote::Content> CrashNote::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    Content content;
    bool complete = false;
    for (const QByteArray& line : lines) {
        if (line == "end") {
            complete = true;
            break;
        }
        // Lines with no "=" or an empty key are skipped; unknown keys become facts.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "time")
            content.time = value.toLongLong();
        else if (key == "signal")
            content.signal = value.toInt();
        else if (key == "reason")
            content.reason = QString::fromUtf8(value);
        else if (key == "frame")
            content.frames.append(quintptr(value.toULongLong(nullptr, 0)));
        else
            content.facts.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    // No "end" line means the write was cut short, so the whole note is refused.
    if (!complete)
        return std::nullopt;
    return content;
}

void CrashNote::discard(const QString& path)
{
    QFile file(path);
    // Emptied rather than removed, so the file stays in place.
    if (file.exists())
        file.resize(0);
}
