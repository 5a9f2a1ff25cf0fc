#pragma once
// A main window stand-in for the Convert dialog's tests: a provider manager on the disk (with
// optional test formats and a write limit), the file list's selection, and a record of what the
// run asked of the window.

#include "convert/convert_host.h"
#include "formats/image_codec.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/plugin.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "image/image.h"

#include <QStringList>
#include <QThread>

#include <ostream>

// A stream that stops writing after a number of bytes, as a full disk does: the part that fits
// is written, then the write fails.
class DiskFullStream : public Stream
{
public:
    DiskFullStream(Stream* inner, u64 room) : Stream(inner->GetMode()), m_inner(inner), m_room(room)
    {
    }
    ~DiskFullStream() override { m_inner->Release(); }
    u32 Read(void* buffer, u32 count) override { return m_inner->Read(buffer, count); }
    u32 Write(const void* buffer, u32 count) override
    {
        const u32 fits = u32(std::min<u64>(count, m_room));
        const u32 written = fits ? m_inner->Write(buffer, fits) : 0;
        if (written == kFailed32) return kFailed32;
        m_room -= written;
        return written < count ? kFailed32 : written;
    }
    u64 GetSize() override { return m_inner->GetSize(); }
    bool SetSize(u64 size) override { return m_inner->SetSize(size); }
    bool Seek(i64 offset, u32 origin) override { return m_inner->Seek(offset, origin); }
    u64 Tell() override { return m_inner->Tell(); }

private:
    Stream* m_inner;
    u64 m_room;
};

// The standard plug-ins, and a write limit for every stream opened for writing.
class TestManager : public ProviderManager
{
public:
    TestManager() { RegisterStandardPlugins(*this); }
    using ProviderManager::OpenStream;
    Stream* OpenStream(QStringView path, u32 mode) override
    {
        Stream* stream = ProviderManager::OpenStream(path, mode);
        if (stream && (mode & kModeWrite) && writeRoom != kUnknown64)
            return new DiskFullStream(stream, writeRoom);
        return stream;
    }
    u64 writeRoom = kUnknown64;
};

// Formats made for the tests: a reader that claims every file but cannot load any, and
// writers that fail or take their time.
class TestCodec : public ImageCodec
{
public:
    enum class Kind
    {
        ClaimsEverything,
        FailingSaver,
        SlowSaver
    };
    TestCodec(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

    bool Probe(Item*, Stream* stream, u32 kindMask) override
    {
        return m_kind == Kind::ClaimsEverything && stream && (kindMask == 0 || kindMask == 2);
    }
    bool GetInfo(u32 index, QString& out) override
    {
        if (index > 4) return false;
        out = index >= 3 ? QStringLiteral(".t") : m_name;
        return true;
    }
    bool Supports(u32 feature) override
    {
        return feature == kFeatureWrite && m_kind != Kind::ClaimsEverything;
    }
    Image* Load(Stream*) override { return nullptr; }
    bool Save(Image*, Stream* stream, u32, u32, u32, u32) override
    {
        const QByteArray part(1000, 'N');
        if (m_kind == Kind::FailingSaver) {
            stream->Write(part.constData(), u32(part.size())); // half a file, then the failure
            return false;
        }
        // Writes for up to 20 seconds; stops when a write fails.
        for (int i = 0; i < 2000; ++i) {
            if (stream->Write(part.constData(), u32(part.size())) == kFailed32) return false;
            QThread::msleep(10);
        }
        return true;
    }
    bool NextPixelFormat(FormatQuery& query) override
    {
        if (query.index != 0xFFFFFFFFu || m_kind == Kind::ClaimsEverything) return false;
        query.index = 0;
        query.format.SetMasks(0xFF0000, 0xFF00, 0xFF, 0);
        query.format.SetBitCount(32);
        return true;
    }
    bool NextCompression(CompressionQuery& query) override
    {
        if (query.code != 0xFFFFFFFFu || m_kind == Kind::ClaimsEverything) return false;
        query.code = 0;
        query.name = QStringLiteral("Uncompressed");
        return true;
    }

private:
    Kind m_kind;
    QString m_name;
};

class TestFormatsPlugin : public Plugin
{
public:
    TestFormatsPlugin()
    {
        AddProvider(new TestCodec(TestCodec::Kind::ClaimsEverything, QStringLiteral("Claims all")));
        AddProvider(new TestCodec(TestCodec::Kind::FailingSaver, QStringLiteral("Failing saver")));
        AddProvider(new TestCodec(TestCodec::Kind::SlowSaver, QStringLiteral("Slow saver")));
    }
};

class FakeConvertHost : public ConvertHost
{
public:
    ProviderManager* GetProviderManager() override { return manager; }
    bool HasCurrentImage() override { return hasImage; }
    bool GetCurrentPath(QString& out) override
    {
        out = currentPath;
        return true;
    }
    QStringList GetSelectedFileNames() override { return selected; }
    void ClearFileSelection() override { log.append(QStringLiteral("clear")); }
    bool SelectFileByName(const QString& name) override
    {
        log.append(QStringLiteral("select ") + name);
        return true;
    }
    bool RefreshFolder(const QString& folder) override
    {
        log.append(QStringLiteral("refresh ") + folder);
        return true;
    }

    ProviderManager* manager = nullptr;
    bool hasImage = true;
    QString currentPath;
    QStringList selected;
    QStringList log;
};

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
