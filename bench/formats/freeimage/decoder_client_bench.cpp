// The cost of decoding in the confined decoder process instead of in process: a small picture
// shows the fixed cost per request, the large ones the cost of moving their pixels.
//
// Alone/ and Codec/ compare the whole load: FreeImage alone in process (load from memory, convert
// to 32 bits) against FreeImageCodec::Load from a memory stream, which reads the stream, has the
// decoder process decode and builds the image. The goal for Codec / Alone is at most 1.25. On a
// busy machine the wall-clock times of one process and of two differ by the scheduler's favours,
// so both also count the processor time they cost: cpu_ms for this process, decoder_cpu_ms for
// the decoder process and its sandbox, per load.

#include "formats/freeimage/decoder_client.h"
#include "formats/freeimage/freeimage_codec.h"
#include "formats/freeimage/freeimage_format_table.h"
#include "framework/memory_stream.h"
#include "image/image.h"

#include <benchmark/benchmark.h>
#include <FreeImage.h>
#include <QByteArray>
#include <QFileInfo>

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

namespace {

void QuietMessage(FREE_IMAGE_FORMAT, const char*) {}

struct BitmapDeleter
{
    void operator()(FIBITMAP* dib) const
    {
        if (dib) FreeImage_Unload(dib);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

QByteArray Save(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray out;
    if (FreeImage_SaveToMemory(fif, dib, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        out = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(memory);
    return out;
}

struct Fixture
{
    const char* name;
    FREE_IMAGE_FORMAT fif;
    QByteArray file;
};

// Made once per run from the same Kodak picture: a 64 x 64 crop as PNG, and the picture scaled
// to 4096 x 4096 as PNG and to 6000 x 4000 as JPEG.
const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = [] {
        std::vector<Fixture> out;
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(QuietMessage);
        const QByteArray path = QByteArray(VISTREL_SHARED_DIR) + "/bench-images/kodak/kodim23.png";
        if (!QFileInfo::exists(QString::fromLocal8Bit(path))) return out;
        Bitmap kodak(FreeImage_Load(FIF_PNG, path.constData(), 0));
        if (!kodak) return out;
        Bitmap rgb(FreeImage_ConvertTo24Bits(kodak.get()));
        Bitmap crop(FreeImage_Copy(rgb.get(), 300, 200, 364, 264));
        Bitmap square(FreeImage_Rescale(rgb.get(), 4096, 4096, FILTER_BILINEAR));
        Bitmap wide(FreeImage_Rescale(rgb.get(), 6000, 4000, FILTER_BILINEAR));
        out.push_back({"png_64x64", FIF_PNG, Save(crop.get(), FIF_PNG, 0)});
        out.push_back({"png_4096x4096", FIF_PNG, Save(square.get(), FIF_PNG, 0)});
        out.push_back({"jpeg_6000x4000", FIF_JPEG, Save(wide.get(), FIF_JPEG, JPEG_QUALITYGOOD)});
        return out;
    }();
    return fixtures;
}

// What the in-process adapter does: load, convert to 32 bits, copy the pixels out.
void InProcess(benchmark::State& state, int which)
{
    if (Fixtures().empty()) {
        state.SkipWithError("benchmark pictures absent");
        return;
    }
    const Fixture& f = Fixtures()[size_t(which)];
    std::vector<u8> target;
    for (auto _ : state) {
        FIMEMORY* memory = FreeImage_OpenMemory(
            reinterpret_cast<BYTE*>(const_cast<char*>(f.file.constData())), DWORD(f.file.size()));
        Bitmap loaded(FreeImage_LoadFromMemory(f.fif, memory, 0));
        FreeImage_CloseMemory(memory);
        Bitmap rgba(FreeImage_ConvertTo32Bits(loaded.get()));
        loaded.reset();
        const size_t bytes =
            size_t(FreeImage_GetPitch(rgba.get())) * FreeImage_GetHeight(rgba.get());
        target.resize(bytes);
        std::memcpy(target.data(), FreeImage_GetBits(rgba.get()), bytes);
        benchmark::DoNotOptimize(target.data());
    }
}

// The same through the decoder process, copying its pixels out likewise.
void ThroughDecoder(benchmark::State& state, int which)
{
    if (Fixtures().empty()) {
        state.SkipWithError("benchmark pictures absent");
        return;
    }
    const Fixture& f = Fixtures()[size_t(which)];
    DecoderClient& client = DecoderClient::Shared();
    if (!client.Load(f.fif, f.file)) {
        state.SkipWithError("the decoder failed");
        return;
    }
    std::vector<u8> target;
    for (auto _ : state) {
        std::optional<DecodedPicture> picture = client.Load(f.fif, f.file);
        if (!picture) {
            state.SkipWithError("the decoder failed");
            return;
        }
        target.resize(picture->PixelBytes());
        std::memcpy(target.data(), picture->Pixels(), target.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.counters["restarts"] = double(client.StartCount() - 1);
}

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// User and system time of a process and all its descendants, from /proc.
double TreeCpuSeconds(pid_t pid)
{
    if (pid <= 0) return 0;
    double seconds = 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The fields after the command name, which ends at the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds = double(fields[11].toLongLong() + fields[12].toLongLong()) /
                      double(sysconf(_SC_CLK_TCK));
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty()) seconds += TreeCpuSeconds(pid_t(child.toInt()));
    }
    return seconds;
}

// FreeImage alone: the decode and the 32-bit conversion, nothing copied out.
void Alone(benchmark::State& state, int which)
{
    if (Fixtures().empty()) {
        state.SkipWithError("benchmark pictures absent");
        return;
    }
    const Fixture& f = Fixtures()[size_t(which)];
    const double cpu0 = OwnCpuSeconds();
    for (auto _ : state) {
        FIMEMORY* memory = FreeImage_OpenMemory(
            reinterpret_cast<BYTE*>(const_cast<char*>(f.file.constData())), DWORD(f.file.size()));
        Bitmap loaded(FreeImage_LoadFromMemory(f.fif, memory, 0));
        FreeImage_CloseMemory(memory);
        Bitmap rgba(FreeImage_ConvertTo32Bits(loaded.get()));
        benchmark::DoNotOptimize(FreeImage_GetBits(rgba.get()));
    }
    state.counters["cpu_ms"] = (OwnCpuSeconds() - cpu0) * 1e3 / double(state.iterations());
}

// The codec's whole load, image built and released.
void Codec(benchmark::State& state, int which)
{
    if (Fixtures().empty()) {
        state.SkipWithError("benchmark pictures absent");
        return;
    }
    const Fixture& f = Fixtures()[size_t(which)];
    const FreeImageFormat* format = FindFreeImageFormat(f.fif);
    if (!format) {
        state.SkipWithError("format not in the table");
        return;
    }
    FreeImageCodec codec(*format);
    {
        // Starts the decoder outside the measurement.
        MemoryStream stream(f.file, kModeRead);
        if (Image* image = codec.Load(&stream)) image->Release();
    }
    const pid_t decoder = DecoderClient::Shared().ProcessId();
    const double cpu0 = OwnCpuSeconds();
    const double decoderCpu0 = TreeCpuSeconds(decoder);
    for (auto _ : state) {
        MemoryStream stream(f.file, kModeRead);
        Image* image = codec.Load(&stream);
        if (!image) {
            state.SkipWithError("the codec failed");
            return;
        }
        image->Release();
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = (OwnCpuSeconds() - cpu0) * 1e3 / n;
    state.counters["decoder_cpu_ms"] = DecoderClient::Shared().ProcessId() == decoder
                                           ? (TreeCpuSeconds(decoder) - decoderCpu0) * 1e3 / n
                                           : -1; // restarted: not comparable
}

void Register()
{
    const char* names[] = {"png_64x64", "png_4096x4096", "jpeg_6000x4000"};
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark((std::string("InProcess/") + names[i]).c_str(), InProcess, i)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Decoder/") + names[i]).c_str(), ThroughDecoder,
                                     i)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int i = 1; i < 3; ++i) {
        benchmark::RegisterBenchmark((std::string("Alone/") + names[i]).c_str(), Alone, i)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Codec/") + names[i]).c_str(), Codec, i)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
