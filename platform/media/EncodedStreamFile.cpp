/*
 * Owns the FFmpeg muxer context, encoder, stream and packet of one encoded stream: open builds
 * them in order and writes the header, send feeds a frame and drain moves every ready packet into
 * the muxer, and finish flushes, writes the trailer and closes the file. Each failure stores its
 * text through fail, which returns false so callers can return it directly. release frees whatever
 * exists in any state, so the pieces of a failed open wait for the next release, open or the
 * destructor.
 */
#include "EncodedStreamFile.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

EncodedStreamFile::~EncodedStreamFile()
{
    release();
}

bool EncodedStreamFile::fail(const QString& what, int code)
{
    // Example: fail("cannot write AAC", code) gives "cannot write AAC: " followed by FFmpeg's text
    // for code; a code of 0 keeps the message alone.
    error_ = code ? QStringLiteral("%1: %2").arg(what, avErrorText(code)) : what;
    return false;
}

void EncodedStreamFile::release()
{
    avcodec_free_context(&codec_);
    av_packet_free(&packet_);
    // The output file is closed before the context is freed, because avformat_free_context leaves
    // pb open.
    if (format_) {
        if (format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    stream_ = nullptr;
    headerWritten_ = false;
}

bool EncodedStreamFile::open(const QString& path, const char* muxer, const AVCodec* encoder,
                             const Configure& configure, AVDictionary** muxerOptions, const QString& kind)
{
    // Reopening frees any previous output without writing its trailer.
    release();
    kind_ = kind;
    error_.clear();
    if (!encoder)
        return fail(QStringLiteral("%1 encoder not available").arg(kind), 0);
    const QByteArray fileName = QFile::encodeName(path);
    // The muxer is chosen by name rather than by the file's extension; the path goes in the local
    // 8-bit encoding.
    int rc = avformat_alloc_output_context2(&format_, nullptr, muxer, fileName.constData());
    if (rc < 0)
        return fail(QStringLiteral("cannot create the %1 muxer").arg(QLatin1String(muxer)), rc);

    codec_ = avcodec_alloc_context3(encoder);
    configure(codec_);
    // Global headers put the encoder's setup data in extradata, where the MP4-family muxers expect
    // it for the stream header.
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(codec_, encoder, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot open the %1 encoder").arg(kind), rc);

    stream_ = avformat_new_stream(format_, nullptr);
    // The muxer may change the stream's time base when it writes the header, which is why drain
    // rescales every packet.
    stream_->time_base = codec_->time_base;
    avcodec_parameters_from_context(stream_->codecpar, codec_);
    packet_ = av_packet_alloc();

    rc = avio_open(&format_->pb, fileName.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail(QStringLiteral("cannot create %1").arg(path), rc);
    // The muxer takes the options it uses out of the dictionary; the caller frees what is left.
    rc = avformat_write_header(format_, muxerOptions);
    if (rc < 0)
        return fail(QStringLiteral("cannot write the %1 header").arg(kind), rc);
    headerWritten_ = true;
    return true;
}

bool EncodedStreamFile::send(AVFrame* frame)
{
    if (!headerWritten_)
        return fail(QStringLiteral("the file is not open"), 0);
    // A null frame starts the encoder's flush, which finish relies on.
    const int rc = avcodec_send_frame(codec_, frame);
    if (rc < 0)
        return fail(QStringLiteral("cannot encode %1").arg(kind_), rc);
    return drain();
}

bool EncodedStreamFile::drain()
{
    for (;;) {
        const int rc = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both end the
        // loop as success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("cannot encode %1").arg(kind_), rc);
        if (packetDuration_ > 0)
            packet_->duration = packetDuration_;
        // Converts timestamps from the codec's time base to the stream's, which the muxer may have
        // changed.
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_write_frame(format_, packet_);
        // The packet is unreferenced after every write so the same packet can be reused for the
        // next one.
        av_packet_unref(packet_);
        if (written < 0)
            return fail(QStringLiteral("cannot write %1").arg(kind_), written);
    }
}

bool EncodedStreamFile::finish()
{
    // Finishing a file that was never opened still frees what a failed open left behind.
    if (!headerWritten_) {
        release();
        return false;
    }
    // The trailer is still attempted when the flush fails, so ok can hold a failure from either
    // step.
    bool ok = send(nullptr);
    const int rc = av_write_trailer(format_);
    if (rc < 0)
        ok = fail(QStringLiteral("cannot finish the %1 file").arg(kind_), rc);
    // Closing flushes the last buffered bytes, so a full disk can show up here.
    if (format_->pb && avio_closep(&format_->pb) < 0)
        ok = fail(QStringLiteral("cannot close the %1 file").arg(kind_), 0);
    release();
    return ok;
}
