/*
 * Turns a dialog template into Qt widgets at fixed pixel positions. DialogFont picks the font and
 * DialogUnits the scale; BuildDialogControls applies both to a parent and its new children, and
 * BuildModalFrameDialog adds the window frame, caption and fixed size. FitTextToBox and
 * AddNoticeLine work on the finished result, as they read sizes set during building. The widgets
 * belong to their Qt parent; the returned hash merely finds them by control id.
 */
#include "frame/dialog_builder.h"

#include "resources/main_frame_resources.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <cmath>
#include <cstring>

namespace {

// A null template text becomes an empty string.
QString Text(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

// A thin sunken edge instead of a full border, for the read-only read-outs.
// Pixels around the notice line below a template's controls.
constexpr int kNoticeMargin = 4;

constexpr const char* kStaticEdgeSheet =
    "QLineEdit { border: 1px solid palette(dark); border-right-color: palette(light);"
    " border-bottom-color: palette(light); background: palette(window); padding: 0 1px; }";

// Unless kNoPrefix is set, "&" marks a mnemonic and "&&" a literal ampersand. The pairs are parked
// as \x01 while single marks are removed, so "Save && &Exit" becomes "Save & Exit"; removing first
// would lose the literal one as well.
QWidget* CreateStatic(const res::DialogControl& control, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QString text = Text(control.text);
    if (!(control.style & res::kNoPrefix))
        text.replace(QLatin1String("&&"), QLatin1String("\x01"))
            .remove(QLatin1Char('&'))
            .replace(QLatin1Char('\x01'), QLatin1Char('&'));
    label->setText(text);
    label->setWordWrap(!(control.style & res::kNoWordWrap));
    Qt::Alignment vertical =
        (control.style & res::kCenterVertically) ? Qt::AlignVCenter : Qt::AlignTop;
    if (control.kind == res::ControlKind::StaticCenter)
        label->setAlignment(Qt::AlignHCenter | vertical);
    else if (control.kind == res::ControlKind::StaticRight)
        label->setAlignment(Qt::AlignRight | vertical);
    else
        label->setAlignment(Qt::AlignLeft | vertical);
    if (control.style & res::kStaticEdge)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

QWidget* CreateEdit(const res::DialogControl& control, QWidget* parent) {
    auto* edit = new QLineEdit(Text(control.text), parent);
    edit->setReadOnly(control.style & res::kReadOnly);
    if (control.style & res::kStaticEdge)
        edit->setStyleSheet(QLatin1String(kStaticEdgeSheet));
    else
        edit->setFrame(control.style & res::kBorder);
    // Keeps read-only fields out of the Tab order, while a click still lets the user select and
    // copy their text.
    if (control.style & res::kReadOnly)
        edit->setFocusPolicy(Qt::ClickFocus);
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

QWidget* CreateTrackbar(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

// Inside a QDialog, push buttons are auto-default unless told otherwise, and Enter would then
// press whichever has the focus. Turning that off leaves Enter to the template's default button.
QWidget* CreateButton(const res::DialogControl& control, QWidget* parent) {
    auto* button = new QPushButton(Text(control.text), parent);
    button->setDefault(control.kind == res::ControlKind::DefPushButton);
    button->setAutoDefault(false);
    return button;
}

// Pictures and icons start as empty labels for the caller to fill. Kinds without a case of their
// own become static text.
QWidget* CreateControl(const res::DialogControl& control, QWidget* parent) {
    switch (control.kind) {
    case res::ControlKind::Edit:
        return CreateEdit(control, parent);
    case res::ControlKind::Trackbar:
        return CreateTrackbar(parent);
    case res::ControlKind::PushButton:
    case res::ControlKind::DefPushButton:
        return CreateButton(control, parent);
    case res::ControlKind::Picture:
    case res::ControlKind::Icon: {
        auto* picture = new QLabel(parent);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return picture;
    }
    default:
        return CreateStatic(control, parent);
    }
}

} // namespace

// Starts from the parent's font, not the control's own, so a control shrunk for a long text grows
// back when a shorter one arrives. The parent's font needs a pixel size, as DialogFont gives it:
// for a font set in points pixelSize() is -1 and the loop does not run.
void FitTextToBox(QWidget* control, const QString& text) {
    constexpr int kMinimumPixelSize = 8;
    const auto* label = qobject_cast<QLabel*>(control);
    const bool wraps = label && label->wordWrap();
    // Room for the line edit's frame and inner padding, which its outer size includes.
    const int margin = qobject_cast<QLineEdit*>(control) ? 6 : 0;
    const QSize box = control->size() - QSize(margin, 0);
    QFont font = control->parentWidget() ? control->parentWidget()->font() : control->font();
    for (int size = font.pixelSize(); size >= kMinimumPixelSize; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        // The 10000 pixel height lets wrapped text run on freely, so the height it needs can be
        // compared with the box. Single-line text is judged by width alone.
        const QRect needed = metrics.boundingRect(
            QRect(0, 0, box.width(), 10000), wraps ? Qt::TextWordWrap : Qt::TextSingleLine, text);
        if (needed.width() <= box.width() && (!wraps || needed.height() <= box.height()))
            break;
    }
    // If no size fitted, the font is left at the last one tried, 8 pixels.
    control->setFont(font);
}

namespace {

bool IsWindowsDialogFace(const res::DialogTemplate& dialog) {
    return std::strcmp(dialog.fontName, "MS Sans Serif") == 0 ||
           std::strcmp(dialog.fontName, "MS Shell Dlg") == 0;
}

// "MS Sans Serif" 8 at 96 dots per inch: average character width 6 (in the
// dialog-unit sense) and a character cell 13 pixels high.
constexpr DialogUnitBase kWindowsDialogUnits{6, 13};

} // namespace

// Adding 36, half of 72, rounds the pixel size to the nearest: 8 points give 804 / 72 = 11, and a
// Windows dialog face then ends at 10.
QFont DialogFont(const res::DialogTemplate& dialog) {
    QFont font;
    // Template point sizes are meant for 96 dots per inch, whatever the screen reports.
    int pixelSize = (dialog.pointSize * 96 + 36) / 72;
    if (IsWindowsDialogFace(dialog)) {
        font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                          QStringLiteral("Sans Serif")});
        font.setStyleHint(QFont::SansSerif);
        // Arial's widths run about a tenth above the bitmap face's at the same
        // size; one pixel less brings every template text inside its box.
        pixelSize -= 1;
    } else {
        font.setFamily(QString::fromUtf8(dialog.fontName));
    }
    font.setPixelSize(pixelSize);
    return font;
}

// The fixed base keeps the common template's layout the same whichever substitute font is
// installed. Other faces or sizes are measured, so their layout follows the font actually found.
DialogUnitBase DialogUnits(const res::DialogTemplate& dialog) {
    if (IsWindowsDialogFace(dialog) && dialog.pointSize == 8)
        return kWindowsDialogUnits;
    return MeasureDialogUnits(DialogFont(dialog));
}

// Averages over 52 letters with rounding: a width of 312 gives 312 / 26 = 12, then (12 + 1) / 2 =
// 6. The minimum of 1 keeps a font without usable metrics from collapsing the layout to nothing.
DialogUnitBase MeasureDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    return {std::max(1, (width / 26 + 1) / 2), std::max(1, metrics.height())};
}

// Integer division cuts fractions off, and position and size are converted separately. With the 6
// x 13 base, x = 7 gives 42 / 4 = 10 and y = 14 gives 182 / 8 = 22.
QRect DialogUnitsToPixels(const DialogUnitBase& base, int x, int y, int cx, int cy) {
    auto toX = [&](int units) { return units * base.charWidth / 4; };
    auto toY = [&](int units) { return units * base.charHeight / 8; };
    return {toX(x), toY(y), toX(cx), toY(cy)};
}

QSize DialogSizeInPixels(const res::DialogTemplate& dialog) {
    const DialogUnitBase base = DialogUnits(dialog);
    return DialogUnitsToPixels(base, 0, 0, dialog.cx, dialog.cy).size();
}

// The font is set on the parent so that the children inherit it, and FitTextToBox later reads it
// back from there.
QHash<int, QWidget*> BuildDialogControls(QWidget* parent, const res::DialogTemplate& dialog,
                                         bool toolTips) {
    const QFont font = DialogFont(dialog);
    parent->setFont(font);
    const DialogUnitBase base = DialogUnits(dialog);
    QHash<int, QWidget*> controls;
    for (const res::DialogControl& control : dialog.controls) {
        QWidget* widget = CreateControl(control, parent);
        widget->setGeometry(
            DialogUnitsToPixels(base, control.x, control.y, control.cx, control.cy));
        const QString tip = QString::fromUtf8(res::ToolTipText(control.id));
        if (toolTips && !tip.isEmpty())
            widget->setToolTip(tip);
        // Controls without a positive id are created and placed but cannot be looked up. If an id
        // occurs twice, the hash keeps the later control.
        if (control.id > 0) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            controls.insert(control.id, widget);
        }
    }
    return controls;
}

QHash<int, QWidget*> BuildModalFrameDialog(QDialog& box, const res::DialogTemplate& dialog) {
    // CustomizeWindowHint switches off the default title bar buttons, so just the ones named here
    // are requested.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    box.setWindowTitle(QString::fromUtf8(dialog.caption));
    QHash<int, QWidget*> controls = BuildDialogControls(&box, dialog);
    box.setFixedSize(DialogSizeInPixels(dialog));
    return controls;
}

// Reads the box's current size, so call it after BuildModalFrameDialog, and before the box is
// shown, since a child added to a visible widget stays hidden. With a font 13 pixels high the
// label takes 17 and the box grows by 21. A second call puts its line below the first.
void AddNoticeLine(QDialog& box, const QString& text) {
    if (text.isEmpty())
        return;
    const QSize size = box.size();
    auto* line = new QLabel(text, &box);
    line->setObjectName(QStringLiteral("noticeLine"));
    const int height = line->fontMetrics().height() + kNoticeMargin;
    line->setGeometry(kNoticeMargin, size.height(), size.width() - 2 * kNoticeMargin, height);
    box.setFixedSize(size.width(), size.height() + height + kNoticeMargin);
}
