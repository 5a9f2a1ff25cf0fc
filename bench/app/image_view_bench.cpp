// One paint of the image view, fitted and turned, smooth or exact, against a memcpy of its
// 1920 x 1080 target; focusing a 6000 x 4000 JPEG until its pixels are painted, against the
// decoder process's load of the same file; and one step to the next mip level of a 4096 x 4096
// DXT5 texture with its paint. Baselines run in the same program, so the ratios hold on a busy
// machine.

#include "app/image_view.h"
#include "app/image_view_host.h"
#include "formats/freeimage/decoder_client.h"
#include "formats/provider_registry.h"
#include "framework/item.h"
#include "framework/locate_item.h"
#include "framework/provider_manager.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int kPaneWidth = 1920;
constexpr int kPaneHeight = 1080;

struct QuietHost : ImageViewHost
{
    bool smooth = true;
    bool GetSmoothScaling() override { return smooth; }
    ProviderManager* GetProviderManager() override { return nullptr; }
    void RegisterImageView(CImageView*) override {}
    bool SetCurrentPath(const QString&, bool) override { return true; }
    bool RouteMouseWheel(QWidget*, Qt::KeyboardModifiers, int, QPoint) override { return false; }
    int GetBorderType() override { return 1; }
    int GetTransparencyMode() override { return 0; }
    CFileListView* GetFileListView() override { return nullptr; }
    bool SelectNextWithProvider(int, u32) override { return false; }
    void FocusFolderTree() override {}
    void FocusFileList() override {}
    void RepaintMainSplitter() override {}
    void SetFileInfo(Item*, Image*) override {}
    void UpdateZoomCombo() override {}
};

// The pictures, written once per run into a temporary folder.
struct Files
{
    QTemporaryDir dir;
    QString square; // 4096 x 4096, 24-bit BMP of noise
    QString jpeg;   // 6000 x 4000 JPEG of a Kodak picture scaled up, or empty without it
    QString levels; // 4096 x 4096 DXT5 texture with its 13 levels, blocks of noise
};

// A texture file of DXT5 blocks for every level down to 1 x 1. Any bytes make valid blocks, so
// the levels are noise, which costs the decoder as much as a picture would.
void WriteDxt5Levels(const QString& path, u32 side)
{
    QByteArray bytes(59, '\0');
    auto put = [&](int at, u32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(u8(v >> (8 * i)));
    };
    put(0, 1);  // version
    put(4, 8);  // DXT5
    put(12, 0); // the full chain
    put(16, side);
    put(20, side);
    bytes[24] = 1; // alpha
    u32 state = 777;
    for (u32 level = side; level >= 1; level /= 2) {
        // A level below 4 pixels keeps part of its block row (its height / 4 of it).
        const u64 blocks = u64(std::max(1u, level / 4)) * std::max(1u, level / 4);
        const u64 size = level >= 4 ? blocks * 16 : 16 * level / 4;
        for (u64 i = 0; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes.append(char(state >> 24));
        }
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

Files& GetFiles()
{
    static Files files = [] {
        Files f;
        QImage noise(4096, 4096, QImage::Format_RGB888);
        u32 state = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            uchar* row = noise.scanLine(y);
            for (int i = 0; i < noise.width() * 3; ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = uchar(state >> 24);
            }
        }
        f.square = f.dir.filePath(QStringLiteral("square.bmp"));
        noise.save(f.square, "BMP");
        f.levels = f.dir.filePath(QStringLiteral("levels.t"));
        WriteDxt5Levels(f.levels, 4096);
        const QImage kodak(QStringLiteral(VISTREL_SHARED_DIR "/bench-images/kodak/kodim23.png"));
        if (!kodak.isNull()) {
            f.jpeg = f.dir.filePath(QStringLiteral("wide.jpg"));
            kodak.scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(f.jpeg, "JPEG", 75);
        }
        return f;
    }();
    return files;
}

struct ManagerReleaser
{
    void operator()(ProviderManager* manager) const { manager->Release(); }
};
using ManagerPtr = std::unique_ptr<ProviderManager, ManagerReleaser>;

// Shows the view and waits until its window is exposed, so that repaint() paints.
bool ShowAndExpose(CImageView& view)
{
    view.show();
    for (int i = 0; i < 100 && !view.testAttribute(Qt::WA_Mapped); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return view.testAttribute(Qt::WA_Mapped);
}

void Memcpy1080p(benchmark::State& state)
{
    const size_t bytes = size_t(kPaneWidth) * kPaneHeight * 4;
    std::vector<u8> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * i64(bytes));
}

// The presentation alone: the 1920 x 1080 bitmap drawn into a window-sized image, turned upside
// down as the view does (its rows are stored bottom-up) and, for comparison, straight.
void PresentBitmap(benchmark::State& state)
{
    const bool flipped = state.range(0) != 0;
    std::vector<u8> bits(size_t(kPaneWidth) * kPaneHeight * 4, 0x40);
    const QImage source(bits.data(), kPaneWidth, kPaneHeight, kPaneWidth * 4, QImage::Format_RGB32);
    QImage window(kPaneWidth, kPaneHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&window);
        if (flipped) {
            painter.translate(0, kPaneHeight);
            painter.scale(1, -1);
        }
        painter.drawImage(QPointF(0, 0), source);
        benchmark::DoNotOptimize(window.constBits());
    }
    state.SetBytesProcessed(state.iterations() * i64(bits.size()));
}

// One whole paint: the off-screen bitmap drawn, then presented into the window's backing store.
// Arguments: the angle in degrees, and 1 for smooth scaling (its pyramid made by the first
// paint, before the timing) or 0 for the exact paint.
void PaintFitted(benchmark::State& state)
{
    ManagerPtr manager(CreateProviderManager());
    QuietHost host;
    host.smooth = state.range(1) != 0;
    CImageView view(&host);
    view.resize(kPaneWidth, kPaneHeight);
    view.SetZoomMode(CImageView::kZoomFit);
    view.SetAngle(double(state.range(0)) * std::numbers::pi / 180);
    view.ShowFile(LocateItem(*manager, GetFiles().square));
    if (!view.HasImage()) {
        state.SkipWithError("the picture did not load");
        return;
    }
    if (!ShowAndExpose(view)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    view.repaint();
    if (!view.GetOffscreenBitmap()) {
        state.SkipWithError("the view did not paint");
        return;
    }
    for (auto _ : state)
        view.repaint();
    view.ShowFile(nullptr);
    state.SetBytesProcessed(state.iterations() * i64(kPaneWidth) * kPaneHeight * 4);
}

// The window system's share of a paint: the same view with nothing shown fills its background.
void PaintEmpty(benchmark::State& state)
{
    QuietHost host;
    CImageView view(&host);
    view.resize(kPaneWidth, kPaneHeight);
    if (!ShowAndExpose(view)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    for (auto _ : state)
        view.repaint();
}

// The list focuses the file: the view loads it (through the decoder) and paints it; with
// paint false, only the load, to show where the time goes.
void FocusJpeg(benchmark::State& state, bool paint)
{
    if (GetFiles().jpeg.isEmpty()) {
        state.SkipWithError("benchmark pictures absent");
        return;
    }
    ManagerPtr manager(CreateProviderManager());
    QuietHost host;
    CImageView view(&host);
    view.resize(kPaneWidth, kPaneHeight);
    view.SetZoomMode(CImageView::kZoomFit);
    if (!ShowAndExpose(view)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    Item* item = LocateItem(*manager, GetFiles().jpeg);
    view.ShowFile(item); // binds the formats and starts the decoder, as earlier rows would have
    view.repaint();
    if (!view.HasImage() || !view.GetOffscreenBitmap()) {
        state.SkipWithError("the picture did not load or paint");
        return;
    }
    for (auto _ : state) {
        view.ShowFile(item);
        if (paint) view.repaint();
    }
    view.ShowFile(nullptr);
}

// One step to the next mip level (after the last, back to the first) and its paint, fitted into
// the pane, over the checkerboard or not: the time of one step through the 13 levels.
void StepLevels(benchmark::State& state)
{
    ManagerPtr manager(CreateProviderManager());
    struct Host : QuietHost
    {
        int transparency = 0;
        int GetTransparencyMode() override { return transparency; }
    } host;
    host.transparency = int(state.range(0));
    CImageView view(&host);
    view.resize(kPaneWidth, kPaneHeight);
    view.SetZoomMode(CImageView::kZoomFit);
    view.ShowFile(LocateItem(*manager, GetFiles().levels));
    if (!view.HasImage() || !view.CanStepSurface()) {
        state.SkipWithError("the texture did not load with its levels");
        return;
    }
    if (!ShowAndExpose(view)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    view.repaint();
    for (auto _ : state) {
        view.StepSurface(1);
        view.repaint();
    }
    view.ShowFile(nullptr);
}

// The decoder process's load of the same file: read it, decode it in the decoder.
void DecoderLoadJpeg(benchmark::State& state)
{
    if (GetFiles().jpeg.isEmpty()) {
        state.SkipWithError("benchmark pictures absent");
        return;
    }
    DecoderClient& client = DecoderClient::Shared();
    for (auto _ : state) {
        QFile file(GetFiles().jpeg);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the picture");
            return;
        }
        const QByteArray bytes = file.readAll();
        std::optional<DecodedPicture> picture = client.Load(client.Identify(bytes), bytes);
        if (!picture) {
            state.SkipWithError("the decoder failed");
            return;
        }
        benchmark::DoNotOptimize(picture->Pixels());
    }
}

} // namespace

BENCHMARK(Memcpy1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(PresentBitmap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintFitted)
    ->Args({0, 1})
    ->Args({30, 1})
    ->Args({0, 0})
    ->Args({30, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PaintEmpty)->Unit(benchmark::kMillisecond);
// Arg: the transparency mode (0 plain, 1 over the checkerboard).
BENCHMARK(StepLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecoderLoadJpeg)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FocusJpeg, painted, true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FocusJpeg, loaded, false)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
