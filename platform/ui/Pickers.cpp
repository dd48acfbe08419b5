// The system's colour and font pickers.
#include <QColorDialog>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

#include "Dialog.h"
#include "UiPrivate.h"

namespace {

std::function<BOOL(COLORREF&, COLORREF*)> g_colorChooser;
std::function<BOOL(LOGFONT&)> g_fontChooser;

// A picker font's size in pixels (the picker works in points).
int PickerPixels(const QFont& font) {
  return font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
}

// The picker's size field as it should have been: whole points from 1 to the
// largest, and nothing else while typing. The toolkit's own field lets any
// three digits through as "not yet finished" and takes them all the same
// (999 points), and an empty field as 0.
class PointSizeValidator : public QValidator {
 public:
  PointSizeValidator(int largest, QObject* parent) : QValidator(parent), m_largest(largest) {}
  State validate(QString& input, int&) const override {
    if (input.isEmpty()) return Intermediate;
    if (input.size() > 9 || input.front() == QLatin1Char('0')) return Invalid;
    for (const QChar c : input)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    return input.toInt() <= m_largest ? Acceptable : Invalid;
  }

 private:
  int m_largest;
};

// Puts the strict validator on the picker's size field (the line edit the
// toolkit gave a whole-number validator) and gives the field, or nullptr.
QLineEdit* BoundSizeField(QFontDialog& dialog) {
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
    if (!qobject_cast<const QIntValidator*>(edit->validator())) continue;
    edit->setValidator(new PointSizeValidator(kFontPickerLargestPoints, edit));
    return edit;
  }
  return nullptr;
}

// The family's style the font system draws `font` with. The picker finds a
// style by its name only, and puts any it does not list (the generic
// "Normal" of a family whose upright style is "Book") on its first entry,
// which may be a slanted or bold one.
QString StyleInUse(const QFont& font) {
  const QString family = font.family();
  const QStringList styles = QFontDatabase::styles(family);
  if (styles.isEmpty()) return QString();
  const QString drawn = QFontInfo(font).styleName();
  if (styles.contains(drawn)) return drawn;
  // Otherwise the same slant, then the nearest weight, then the plainest name.
  QString best;
  long bestScore = LONG_MAX;
  for (const QString& style : styles) {
    // (An oblique style is slanted too, which QFontDatabase::italic does not count.)
    const bool slanted = QFontDatabase::font(family, style, 12).italic();
    const long score = (slanted != font.italic() ? 1000000L : 0L) +
                       std::labs(static_cast<long>(QFontDatabase::weight(family, style)) - font.weight()) * 100L +
                       style.size();
    if (score < bestScore) bestScore = score, best = style;
  }
  return best;
}

// Takes `widget` out of the layout (or one nested in it) that holds it.
bool TakeFromLayout(QLayout* layout, QWidget* widget) {
  for (int i = 0; layout && i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) {
      delete layout->takeAt(i);
      return true;
    }
    if (TakeFromLayout(item->layout(), widget)) return true;
  }
  return false;
}

// Runs a picker modally, fitted to its screen as the program's own windows
// are: a picker larger than the room the screen leaves (a small screen at a
// large scale) shows its controls in a scrolled area that fits, with its
// OK and Cancel under that area, always in view. The picker's own result
// (its OK, Cancel or Escape) ends it; the window's close box is Cancel.
int ExecFitted(QDialog& picker, QWidget* parent) {
  GuardDialogWheel();
  picker.ensurePolished();
  // As large as it asks within the room, never smaller than its controls need.
  const bool fixed = picker.layout() && picker.layout()->sizeConstraint() == QLayout::SetFixedSize;
  const QSize least = fixed ? picker.sizeHint() : picker.minimumSizeHint().expandedTo(picker.minimumSize());
  const QSize room = WindowRoomOnScreen(parent);
  if (room.isEmpty() || (least.width() <= room.width() && least.height() <= room.height())) {
    if (!room.isEmpty()) picker.resize(picker.sizeHint().boundedTo(room).expandedTo(least));
    ModalScope modal;
    return picker.exec();
  }
  QDialog frame(parent);
  frame.setWindowTitle(picker.windowTitle());
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* scroll = new QScrollArea(&frame);
  scroll->setObjectName(QStringLiteral("nvFittedArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);
  QDialogButtonBox* buttons = picker.findChild<QDialogButtonBox*>();
  if (buttons && TakeFromLayout(picker.layout(), buttons)) {
    const int margin = frame.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    buttons->setContentsMargins(margin, margin / 2, margin, margin);
    layout->addWidget(buttons);
  } else {
    buttons = nullptr;
  }
  picker.setWindowFlags(Qt::Widget);
  scroll->setWidget(&picker);
  QObject::connect(&picker, &QDialog::finished, &frame, [&frame](int result) { frame.done(result); });
  const int bar = std::max(frame.style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                           scroll->verticalScrollBar()->sizeHint().width());
  const QSize inside = picker.minimumSizeHint().expandedTo(picker.sizeHint());
  const int below = buttons ? buttons->sizeHint().height() : 0;
  frame.resize(std::min(inside.width() + bar, room.width()), std::min(inside.height() + bar + below, room.height()));
  int result;
  {
    ModalScope modal;
    result = frame.exec();
  }
  // The picker and its buttons are the caller's again before the frame goes.
  scroll->takeWidget();
  if (buttons) {
    buttons->hide();
    buttons->setParent(&picker);
  }
  return result;
}

}  // namespace

void SetColorChooserHandler(std::function<BOOL(COLORREF& color, COLORREF* customColors)> handler) {
  g_colorChooser = std::move(handler);
}

void SetFontChooserHandler(std::function<BOOL(LOGFONT& font)> handler) { g_fontChooser = std::move(handler); }

BOOL AfxChooseColor(COLORREF& color, COLORREF* customColors, CWnd* parent) {
  if (g_colorChooser) return g_colorChooser(color, customColors);
  for (int i = 0; i < 16 && customColors; ++i) QColorDialog::setCustomColor(i, ToQColor(customColors[i]));
  QColorDialog dialog(ToQColor(color), parent ? parent->GetWidget() : nullptr);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  const int result = ExecFitted(dialog, parent ? parent->GetWidget() : nullptr);
  // The custom colours the user set stay for the next picker of the run.
  for (int i = 0; i < 16 && customColors; ++i) customColors[i] = FromQColor(QColorDialog::customColor(i));
  if (result != QDialog::Accepted) return FALSE;
  color = FromQColor(dialog.selectedColor());
  return TRUE;
}

BOOL AfxChooseFont(LOGFONT& font, CWnd* parent) {
  if (g_fontChooser) return g_fontChooser(font);
  QFont initial(QString::fromLatin1(font.lfFaceName));
  // A negative height is the characters' height in pixels, a positive one the cell's.
  if (font.lfHeight != 0) initial.setPixelSize(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight);
  if (font.lfWeight > 0) initial.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.lfWeight, 1, 1000)));
  initial.setItalic(font.lfItalic != 0);
  // A designed face name ("Arial") is often an alias the font system
  // resolves to another family: the picker opens on the family actually
  // used, not on whatever it falls back to when the name is not in its list.
  const QString used = QFontInfo(initial).family();
  if (!used.isEmpty()) initial.setFamily(used);
  // And on the style in use, so that the style the user picks is told apart
  // from the one the label has.
  const QString style = StyleInUse(initial);
  if (!style.isEmpty()) initial.setStyleName(style);
  QFontDialog dialog(initial, parent ? parent->GetWidget() : nullptr);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  // What the picker shows before any choice, after its own rounding to the
  // styles and sizes it offers.
  const QFont shown = dialog.currentFont();
  const QPointer<QLineEdit> sizeField = BoundSizeField(dialog);
  // Labels are drawn in their own colour, never underlined or struck out, and
  // in one script: no effects and no script choice. The sample beside the
  // effects keeps the height they gave their row: its text field takes no
  // room of its own and would be left with none.
  QGroupBox *effects = nullptr, *sample = nullptr;
  for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
    if (box->title().contains(QStringLiteral("Effects"))) effects = box;
    for (QLineEdit* edit : box->findChildren<QLineEdit*>())
      if (edit->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) sample = box;
  }
  if (sample) {
    const int lines = sample->fontMetrics().height() * 3;
    sample->setMinimumHeight(std::max({sample->minimumHeight(), lines, effects ? effects->sizeHint().height() : 0}));
  }
  if (effects) effects->hide();
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->text().remove(QLatin1Char('&')).contains(QStringLiteral("Writing System"))) continue;
    label->hide();
    if (label->buddy()) label->buddy()->hide();
  }
  const int result = ExecFitted(dialog, parent ? parent->GetWidget() : nullptr);
  if (result != QDialog::Accepted) return FALSE;
  // Only what the user changed is taken: OK without a change keeps the
  // font exactly as it was (its designed face name, height and weight).
  const QFont chosen = dialog.selectedFont();
  if (chosen.family() != shown.family()) {
    // A face name carries no foundry: "P052 [urw]" is kept as "P052".
    QString family = chosen.family();
    const qsizetype foundry = family.indexOf(QStringLiteral(" ["));
    if (foundry > 0 && family.endsWith(QLatin1Char(']'))) family.truncate(foundry);
    const QByteArray face = family.toLatin1();
    std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "%s", face.constData());
  }
  // A size outside the field's range (an empty field gives none) is no
  // choice: the label keeps its own.
  const int pixels = PickerPixels(chosen);
  const bool sizeGiven = !sizeField || sizeField->hasAcceptableInput();
  if (pixels != PickerPixels(shown) && sizeGiven && pixels >= 1 && pixels <= kFontPickerLargestPixels)
    font.lfHeight = -pixels;
  if (chosen.weight() != shown.weight()) font.lfWeight = chosen.weight();
  if (chosen.italic() != shown.italic()) font.lfItalic = chosen.italic() ? 1 : 0;
  return TRUE;
}
