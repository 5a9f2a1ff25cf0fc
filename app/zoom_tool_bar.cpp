/*
 * Builds the image toolbar. The buttons come from the shared helper, followed by three boxes that
 * take the command ids of buttons in kButtons and share a fixed-pitch font. The zoom and border
 * boxes pass the user's picks to the host, while the angle box only receives its items.
 * UpdateZoomCombo brings the host's zoom back into the zoom box. Each pick handler is connected
 * only after its box exists, and OnZoomSelChange reads m_zoomBox without a null check.
 */
#include "app/zoom_tool_bar.h"

#include "app/app_icons.h"
#include "app/main_tool_bar.h"
#include "app/zoom_tool_bar_host.h"
#include "controls/string_table.h"
#include "controls/toolbar_combo_box.h"

#include <QFontDatabase>

#include <cmath>

namespace {
constexpr u32 kTitleString = 129;

// value is what the host receives as the border type (0..6); string is the id of the same text in
// kStrings.
struct BorderItem
{
    u32 icon;
    int value;
    u32 string;
    const char* text;
};
constexpr BorderItem kBorderItems[] = {
    {138, 0, 135, "No border"},
    {136, 1, 136, "Single white line"},
    {139, 2, 137, "Single black line"},
    {140, 3, 138, "Double black-white line"},
    {141, 4, 139, "Double white-black line"},
    {142, 5, 140, "Triple white-black-white line"},
    {143, 6, 141, "Triple black-white-black line"},
};

// Registered on each Create call, before the title and the border items are loaded from it.
constexpr StringResource kStrings[] = {
    {kTitleString, "Image"},
    {135, "No border"},
    {136, "Single white line"},
    {137, "Single black line"},
    {138, "Double black-white line"},
    {139, "Double white-black line"},
    {140, "Triple white-black-white line"},
    {141, "Triple black-white-black line"},
};
} // namespace

CZoomToolBar::CZoomToolBar(ZoomToolBarHost* host, QWidget* parent) : QToolBar(parent), m_host(host)
{
    setObjectName(QStringLiteral("ImageToolBar"));
}

bool CZoomToolBar::Create()
{
    RegisterStrings(kStrings);
    // Registered before the buttons and border items are given their icons.
    RegisterAppIcons();
    setIconSize(QSize(16, 15));
    if (!AddToolBarButtons(*this, kButtons)) return false;
    setWindowTitle(LoadResString(kTitleString));
    // The system's fixed-pitch font at 10 points, on all three boxes.
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPointSize(10);
    // Evaluation stops at the first box that fails, so the later boxes are never made.
    return CreateZoomBox() && CreateAngleBox() && CreateBorderBox();
}

bool CZoomToolBar::CreateZoomBox()
{
    m_zoomBox = new CToolbarComboBox;
    // The box takes the command id of the kZoomBox button in kButtons.
    if (!m_zoomBox->Create(kZoomBoxStyle, kZoomBoxWidth, kListHeight, this, cmd::kZoomBox, &m_font))
        return false;
    // Each item's data is its percent: text "125%", value 125.
    for (int percent : kZoomPercents)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent);
    // A list box selects its first item when filled; the zoom box shows nothing until it
    // learns the view's zoom.
    m_zoomBox->setCurrentIndex(-1);
    UpdateZoomCombo();
    connect(m_zoomBox, &QComboBox::activated, this, [this] { OnZoomSelChange(); });
    return true;
}

bool CZoomToolBar::CreateAngleBox()
{
    m_angleBox = new CToolbarComboBox;
    if (!m_angleBox->Create(kAngleBoxStyle, kAngleBoxWidth, kListHeight, this, cmd::kRotate,
                            &m_font))
        return false;
    for (int degrees : kAngles)
        m_angleBox->addItem(QString::number(degrees), degrees);
    // Of "-60" to "60" only "0" starts with '0', so index 3 is selected.
    m_angleBox->setCurrentIndex(m_angleBox->FindStringPrefix(QStringLiteral("0")));
    return true;
}

bool CZoomToolBar::CreateBorderBox()
{
    m_borderBox = new CToolbarComboBoxEx;
    if (!m_borderBox->Create(kBorderBoxStyle, kBorderBoxWidth, kListHeight, this, cmd::kBorderBox,
                             &m_font))
        return false;
    for (const BorderItem& item : kBorderItems)
        m_borderBox->AddComboItem(item.icon, item.value, item.string, QString::fromUtf8(item.text));
    // Index 0 is "No border", value 0.
    m_borderBox->setCurrentIndex(0);
    connect(m_borderBox, &QComboBox::activated, this, [this] { OnBorderSelChange(); });
    return true;
}

void CZoomToolBar::UpdateZoomCombo()
{
    double zoom = 0;
    if (!m_host || !m_zoomBox || !m_host->GetImageZoom(zoom)) return;
    // Compared as doubles, so that no zoom overflows an integer.
    const double percent = std::trunc(zoom * 100);
    for (int i = 0; i < m_zoomBox->count(); ++i) {
        if (m_zoomBox->GetItemValue(i) == percent) {
            m_zoomBox->setCurrentIndex(i);
            return;
        }
    }
    // Index -1 leaves the box showing nothing.
    m_zoomBox->setCurrentIndex(-1);
}

QAction* CZoomToolBar::GetButton(u32 id) const
{
    return FindToolBarButton(*this, id);
}

void CZoomToolBar::OnZoomSelChange()
{
    // Nothing selected reads as -1, a zoom the view refuses.
    const int value = m_zoomBox->GetItemValue(m_zoomBox->currentIndex());
    // 250 becomes 2.5. A factor the host refuses is ignored here.
    if (m_host) m_host->SetImageZoom(value / 100.0);
}

void CZoomToolBar::OnBorderSelChange()
{
    const int index = m_borderBox->currentIndex();
    // A negative index means nothing is selected, and no border is set.
    if (!m_host || index < 0) return;
    m_host->SetBorderType(m_borderBox->GetItemValue(index));
    // SetBorderType does not repaint, so the repaint is requested explicitly afterwards.
    m_host->RepaintImageView();
}
