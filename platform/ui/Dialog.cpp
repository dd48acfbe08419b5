#include "Dialog.h"
#include "PathText.h"

#include <QRegularExpression>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QHeaderView>
#include <QTabBar>
#include <QTreeWidget>
#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QLayout>
#include <QTableView>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <vector>
#include <map>

#include "App.h"
#include "NumberFormat.h"
#include "UiPrivate.h"

// ---- Templates ---------------------------------------------------------------------

namespace {

// The window whose control notifications are held back while its data are
// exchanged: a handler run from inside an exchange (a focus handler reached
// by the failure's own focus change, a value set by the exchange) would start
// another exchange, and another message, one nested loop deeper each time.
CWnd* g_notifyLockout = nullptr;

class NotifyLockout {
 public:
  explicit NotifyLockout(CWnd* window) : m_previous(g_notifyLockout) { g_notifyLockout = window; }
  ~NotifyLockout() { g_notifyLockout = m_previous; }
  NotifyLockout(const NotifyLockout&) = delete;
  NotifyLockout& operator=(const NotifyLockout&) = delete;

 private:
  CWnd* m_previous;
};

// The control a failed exchange sends the focus back to. The window manager
// may give the dialog its focus back only after the message has gone and the
// exchange has returned: that late arrival is the failure's own focus change,
// not the user's, and tells no handler. Any other focus inside the dialog
// ends the wait.
QPointer<QWidget> g_focusReturn;

void WatchFocusReturn() {
  static bool connected = false;
  if (connected || !qApp) return;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    if (g_focusReturn && now && now != g_focusReturn && now->window() == g_focusReturn->window())
      g_focusReturn = nullptr;
  });
}

// Tells a dialog that one of its edits received the focus.
class FocusNotifier : public QObject {
 public:
  FocusNotifier(QObject* parent, std::function<void()> notify) : QObject(parent), m_notify(std::move(notify)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    if (g_focusReturn && g_focusReturn == watched) {
      g_focusReturn = nullptr;
      return false;
    }
    m_notify();
    return false;
  }

 private:
  std::function<void()> m_notify;
};

std::map<UINT, DialogTemplate>& DialogTable() {
  static std::map<UINT, DialogTemplate> table;
  return table;
}

std::function<BOOL(CString&)> g_fileChooser;

}  // namespace

void AfxRegisterDialogs(const DialogTemplate* table, size_t count) {
  for (size_t i = 0; i < count; ++i) DialogTable()[table[i].id] = table[i];
}

const DialogTemplate* AfxFindDialog(UINT id) {
  auto it = DialogTable().find(id);
  return it == DialogTable().end() ? nullptr : &it->second;
}

namespace {

// Qt's pixels per inch: a scaled desktop keeps them (96) and scales the
// widgets instead, so sizes in Qt's pixels are taken from them.
double LogicalPixelsPerInchY() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
}

// The face of every dialog: the metric-compatible stand-in for the classic
// dialog face, which the font system would otherwise replace by its generic
// sans family.
QFont DialogFace(int pixelSize) {
  QFont face(QStringLiteral("Liberation Sans"));
  face.setStyleHint(QFont::SansSerif);
  face.setPixelSize(std::max(1, pixelSize));
  return face;
}

// The page of a window made to fit its screen, which holds its controls and
// is its client area (null for a window shown whole).
QWidget* FittedPageOf(const QWidget* dialog) {
  auto* scroll = dialog ? dialog->findChild<QScrollArea*>(QStringLiteral("nvFittedArea"), Qt::FindDirectChildrenOnly)
                        : nullptr;
  return scroll ? scroll->widget() : nullptr;
}

// The control a focused widget is a part of: an editable box for its edit,
// a date box for its field, a list or calendar for what lies in it. Never a
// window, a page or a tab control, which only hold controls.
QWidget* ControlOfFocus(QWidget* widget) {
  QWidget* control = widget;
  for (QWidget* p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    const bool compound = qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
                          qobject_cast<QCalendarWidget*>(p) ||
                          (qobject_cast<QAbstractScrollArea*>(p) && p->objectName() != QLatin1String("nvFittedArea"));
    if (!compound) break;
    control = p;
  }
  return control;
}

// Brings the focused control of a window made to fit into view: the whole
// control (an editable box, not only the text cursor of its edit), wherever
// it lies (on a page of the window too). What holds controls is never
// scrolled to when it is larger than the view (a page that takes the focus,
// a tab control for its tabs): centring it would push its row of tabs and
// the window's buttons out of view. A control larger than the view shows its
// top left part. Nothing for a window shown whole.
void BringFittedControlIntoView(QWidget* widget) {
  for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
    auto* scroll = qobject_cast<QScrollArea*>(p);
    QWidget* page = scroll && scroll->objectName() == QLatin1String("nvFittedArea") ? scroll->widget() : nullptr;
    if (page && page->isAncestorOf(widget)) {
      if (qobject_cast<QDialog*>(widget)) return;
      // The whole control that lies on the window or on one of its pages
      // (a tab control for its row of tabs) where it fits in the view, else
      // the focused control itself.
      const QSize view = scroll->viewport()->size();
      QWidget* control = widget;
      while (control->parentWidget() != page && !qobject_cast<QDialog*>(control->parentWidget()))
        control = control->parentWidget();
      if (control->width() > view.width() || control->height() > view.height()) control = ControlOfFocus(widget);
      const QRect place(control->mapTo(page, QPoint(0, 0)), control->size());
      // On each side: the control with a margin where it fits; where it
      // does not, the view stays where it is while it shows a part of it,
      // else it shows the control's start.
      auto bring = [](QScrollBar* bar, int start, int length, int shown) {
        const int at = bar->value();
        if (length > shown) {
          if (start + length <= at || start >= at + shown) bar->setValue(start);
          return;
        }
        const int margin = std::min(8, (shown - length) / 2);
        if (start - margin < at) bar->setValue(start - margin);
        else if (start + length + margin > at + shown) bar->setValue(start + length + margin - shown);
      };
      bring(scroll->horizontalScrollBar(), place.x(), place.width(), view.width());
      bring(scroll->verticalScrollBar(), place.y(), place.height(), view.height());
      return;
    }
    if (p->isWindow()) return;
  }
}

// A window made to fit opens at its top, where its heading is: the control
// that takes the focus is brought into view when the person moves the focus
// to it (Tab, a click, a mnemonic, a handler acting on what was done), not
// when the window opens or comes back to the front and gives the focus to
// its first control or its own choice.
class FittedFocusWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A dialog being shown tells its first control of a focus it has not
    // given yet: only the control that holds the focus is brought to view.
    if (QApplication::focusWidget() != widget) return false;
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::ActiveWindowFocusReason:
      case Qt::PopupFocusReason:
      case Qt::MenuBarFocusReason:
        return false;
      default:
        break;
    }
    if (widget->window()->property("nvOpeningFocus").toBool()) return false;
    BringFittedControlIntoView(widget);
    return false;
  }
};

void WatchFittedFocus() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new FittedFocusWatcher(qApp));
}

// The control of a dialog whose value the wheel would change: a combo box,
// a spin or date-time box, a slider, a list, a calendar (its view, its year
// field), a tab row; null for anything else (a scroll bar, a text, a scrolled
// area that only shows a page).
QWidget* WheelValueControl(QWidget* widget) {
  for (QWidget* p = widget; p && !p->isWindow(); p = p->parentWidget()) {
    if (qobject_cast<QScrollBar*>(p)) continue;  // a list's own bar is a part of the list
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QAbstractSlider*>(p) ||
        qobject_cast<QAbstractItemView*>(p) || qobject_cast<QTabBar*>(p))
      return p;
  }
  return nullptr;
}

bool InDialog(const QWidget* widget) { return widget && qobject_cast<const QDialog*>(widget->window()); }

// The wheel in every dialog: a box takes it only while it has the keyboard
// focus the person gave it (a click, Tab, a mnemonic, a key typed in it, a
// handler acting on what was done), never as the pointer passes over it;
// otherwise the wheel goes on to what holds the box and scrolls the window
// (or does nothing where nothing scrolls). The focus a window gives its
// first control when it opens is no choice of the person's: turning the
// wheel over that box scrolls the window too, until the person uses it. A
// box never takes the focus from the wheel. A tab row never takes the wheel.
class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::Polish:
        // The toolkit gives a box under the pointer the focus, then the wheel.
        if (InDialog(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
          widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~(Qt::WheelFocus & ~Qt::StrongFocus)));
        return false;
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        QWidget* control = WheelValueControl(widget);
        if (!control) return false;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
          case Qt::ActiveWindowFocusReason:
          case Qt::PopupFocusReason:
          case Qt::MenuBarFocusReason:
            return false;  // the window, a list or a menu comes and goes: the focus stays what it was
          default:
            break;
        }
        const bool given = event->type() == QEvent::FocusIn && !widget->window()->property("nvOpeningFocus").toBool();
        control->setProperty("nvWheelFocus", given);
        return false;
      }
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
        if (QWidget* control = WheelValueControl(widget)) control->setProperty("nvWheelFocus", true);
        return false;
      case QEvent::Wheel: {
        if (!InDialog(widget) || widget->window()->windowType() == Qt::Popup) return false;
        QWidget* control = WheelValueControl(widget);
        if (!control) return false;
        QWidget* focus = QApplication::focusWidget();
        const bool focused = focus && (focus == control || control->isAncestorOf(focus) || control->hasFocus());
        if (!qobject_cast<QTabBar*>(control) && focused && control->property("nvWheelFocus").toBool()) return false;
        // Goes on to what holds the control, as an event the control left.
        event->ignore();
        return true;
      }
      default:
        return false;
    }
  }
};

}  // namespace

QSize WindowRoomOnScreen(const QWidget* near) {
  QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
  if (!screen) return QSize();
  const QRect area = screen->availableGeometry();
  return QSize(area.width() - 16, area.height() - 48);
}

void GuardDialogWheel() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new WheelGuard(qApp));
}

namespace {

// A window larger than the screen it opens on (a small screen at a large
// scale) would put its lower or right part, and the buttons there, out of
// reach: its controls go into a scrolled area the size of the screen, and
// the window may be enlarged up to its whole size.
void FitToScreen(QDialog* dialog, QWidget* near) {
  const QSize room = WindowRoomOnScreen(near);
  if (room.isEmpty()) return;
  const QSize full = dialog->size();
  if (full.width() <= room.width() && full.height() <= room.height()) return;
  auto* page = new QWidget;
  page->setFixedSize(full);
  const QObjectList children = dialog->children();
  for (QObject* object : children) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->isWindow()) continue;
    const QRect geometry = widget->geometry();
    widget->setParent(page);  // in order: what lay above another still does
    widget->setGeometry(geometry);
  }
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("nvFittedArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The area only shows the page: the keys go to the controls, as in a
  // window shown whole, never to the area (where Down would scroll).
  scroll->setFocusPolicy(Qt::NoFocus);
  // Moves without a button reach the window through the page, as they reach
  // a window shown whole, where the window takes them in the page's own
  // coordinates (FittedPageOf).
  if (dialog->hasMouseTracking())
    for (QWidget* w : {static_cast<QWidget*>(scroll), scroll->viewport(), page}) w->setMouseTracking(true);
  scroll->setWidget(page);
  const bool tall = full.height() > room.height(), wide = full.width() > room.width();
  // Only the side that does not fit scrolls, and the window is widened (or
  // heightened) by its scroll bar, so the other side needs none.
  if (!wide) scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!tall) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int bar = std::max(dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                           std::max(scroll->verticalScrollBar()->sizeHint().width(),
                                    scroll->horizontalScrollBar()->sizeHint().height()));
  const QSize shown(std::min(full.width() + (tall ? bar : 0), room.width()),
                    std::min(full.height() + (wide ? bar : 0), room.height()));
  dialog->setMinimumSize(std::min(shown.width(), 120), std::min(shown.height(), 120));
  dialog->setMaximumSize(full + QSize(bar, bar));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  dialog->resize(shown);
  WatchFittedFocus();
}

// The day names over a month calendar's columns are drawn whole: where the
// widest of them, in the calendar's own font and language, does not fit
// its column, the calendar is widened to columns that hold it, and what lies
// right of it moves over with the window's edge (what spans its edge, the
// box around it, grows with it).
void FitCalendarColumnsToDayNames(QWidget* dialog, QCalendarWidget* calendar) {
  auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  QAbstractItemModel* model = view ? view->model() : nullptr;
  if (!model || calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader) return;
  calendar->ensurePolished();
  view->ensurePolished();
  int columns = 0;
  qreal widest = 0.0;
  for (int c = 0; c < model->columnCount(); ++c) {
    const QModelIndex heading = model->index(0, c);
    const QString name = heading.data(Qt::DisplayRole).toString();
    if (name.isEmpty()) continue;
    const QVariant font = heading.data(Qt::FontRole);
    widest = std::max(widest, QFontMetricsF(font.isValid() ? font.value<QFont>() : view->font()).horizontalAdvance(name));
    ++columns;
  }
  if (columns == 0) return;
  // A cell's text lies inside the item's margins, left of the grid's line.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const int column = static_cast<int>(std::ceil(widest)) + 2 * margin + (view->showGrid() ? 1 : 0);
  const QMargins around = calendar->layout() ? calendar->layout()->contentsMargins() : QMargins();
  const int needed = columns * column + 2 * view->frameWidth() + around.left() + around.right() +
                     calendar->contentsMargins().left() + calendar->contentsMargins().right();
  const int extra = needed - calendar->width();
  if (extra <= 0) return;
  const QRect place = calendar->geometry();
  const int edge = place.x() + place.width();
  for (QObject* object : dialog->children()) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget == calendar || widget->isWindow()) continue;
    QRect geometry = widget->geometry();
    if (geometry.x() >= edge)
      geometry.translate(extra, 0);
    else if (geometry.x() + geometry.width() >= edge)
      geometry.setWidth(geometry.width() + extra);
    widget->setGeometry(geometry);
  }
  calendar->setGeometry(place.adjusted(0, 0, extra, 0));
  dialog->setFixedSize(dialog->width() + extra, dialog->height());
}

// A label's "&" marks the letter that, with Alt, takes the focus to the
// control after the label in the template (the field it names), as in the
// dialog manager; "&&" is a plain "&". A label's text is plain text, so the
// mark needs that control as the label's buddy: without one the toolkit
// shows the "&" and the key does nothing. A label with no control after it
// to take the focus shows its text without the marks.
void GiveLabelsTheirMnemonics(const DialogTemplate* tpl, const std::vector<QWidget*>& built) {
  for (size_t i = 0; i < tpl->count; ++i) {
    auto* label = qobject_cast<QLabel*>(built[i]);
    if (!label || tpl->controls[i].kind != ControlKind::Static || !label->text().contains(QLatin1Char('&'))) continue;
    QWidget* buddy = nullptr;
    for (size_t j = i + 1; j < tpl->count && !buddy; ++j) {
      const ControlKind kind = tpl->controls[j].kind;
      if (!built[j] || kind == ControlKind::Static || kind == ControlKind::GroupBox || kind == ControlKind::Bitmap)
        continue;
      if (built[j]->focusPolicy() != Qt::NoFocus) buddy = built[j];
    }
    if (buddy) {
      label->setBuddy(buddy);
      continue;
    }
    QString shown;
    const QString text = label->text();
    for (qsizetype k = 0; k < text.size(); ++k) {
      if (text[k] == QLatin1Char('&') && k + 1 < text.size()) ++k;
      else if (text[k] == QLatin1Char('&')) continue;
      shown += text[k];
    }
    label->setText(shown);
  }
}

}  // namespace

int AfxScreenPixelsPerInchY() {
  // In Qt's pixels, which Qt itself scales to the screen's: a desktop's scale
  // already enlarges every dialog, and answering with the screen's own
  // pixels would enlarge a dialog that sizes its face by this a second time.
  return static_cast<int>(std::lround(LogicalPixelsPerInchY()));
}

void CDialog::SetTemplateFont(int points) { m_templateFontPoints = points; }

int DialogUnitsToPixelsX(int units) { return (units * 3 + 1) / 2; }
int DialogUnitsToPixelsY(int units) { return (units * 13 + 4) / 8; }

// ---- Widgets -------------------------------------------------------------------------

class CDialogWidget : public QDialog {
 public:
  CDialogWidget(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}
  void reject() override {
    if (auto* dlg = dynamic_cast<CDialog*>(WndFromWidget(this)))
      dlg->SendControlNotify(IDCANCEL, BN_CLICKED);
    else
      QDialog::reject();
  }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        // In a window made to fit its screen the controls lie on a scrolled
        // page, which is the client area: the places the window's handlers
        // get are the page's, wherever it is scrolled.
        if (QWidget* page = FittedPageOf(this)) {
          auto* mouse = static_cast<QMouseEvent*>(e);
          QMouseEvent onPage(mouse->type(), page->mapFrom(this, mouse->position()), mouse->scenePosition(),
                             mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                             mouse->pointingDevice());
          DispatchWindowEvent(WndFromWidget(this), &onPage);
          break;
        }
        DispatchWindowEvent(WndFromWidget(this), e);
        break;
      case QEvent::Resize:
      case QEvent::Wheel:
        DispatchWindowEvent(WndFromWidget(this), e);
        break;
      default:
        break;
    }
    return QDialog::event(e);
  }
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    if (!isWindow()) return;
    for (QWidget* w : findChildren<QWidget*>()) {
      if (!w->property("nvWantsFocus").toBool()) continue;
      w->setProperty("nvWantsFocus", QVariant());
      // The window's own choice when it opens: no reason to scroll to it.
      QTimer::singleShot(0, w, [w] {
        QWidget* window = w->window();
        window->setProperty("nvOpeningFocus", true);
        w->setFocus(Qt::OtherFocusReason);
        window->setProperty("nvOpeningFocus", QVariant());
      });
      break;
    }
  }
};

// Up-down arrows: up or right sends -1, down or left sends +1.
class CUpDownWidget : public QWidget {
 public:
  CUpDownWidget(QWidget* parent, bool horizontal, std::function<void(int)> notify)
      : QWidget(parent), m_notify(std::move(notify)), m_horizontal(horizontal) {
    auto* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                              : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* decrease = new QToolButton(this);
    auto* increase = new QToolButton(this);
    decrease->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    increase->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    decrease->setAutoRepeat(true);
    increase->setAutoRepeat(true);
    for (QToolButton* b : {decrease, increase}) b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (horizontal) {
      layout->addWidget(decrease);
      layout->addWidget(increase);
    } else {
      layout->addWidget(increase);
      layout->addWidget(decrease);
    }
    QObject::connect(increase, &QToolButton::clicked, [this]() { m_notify(-1); });
    QObject::connect(decrease, &QToolButton::clicked, [this]() { m_notify(1); });
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Right) return m_notify(-1);
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Left) return m_notify(1);
    QWidget::keyPressEvent(e);
  }

 private:
  std::function<void(int)> m_notify;
  bool m_horizontal;
};

// The tab control: a tab bar along the top of an area that holds the
// owner's pages. A mouse press lets the bar move its focus first and then
// tells the control's window, which shows the page of the tab pressed. The
// tab selected is always the page shown: the wheel never moves it (it goes
// on to the window, which scrolls), and a key that moves to another tab
// reaches the owner as a press on that tab, the focus staying on the tabs.
class CTabBarWidget : public QTabBar {
 public:
  explicit CTabBarWidget(QWidget* parent) : QTabBar(parent) {
    setDrawBase(true);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    QTabBar::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    TellOwner(e->position().toPoint());
  }
  void wheelEvent(QWheelEvent* e) override { e->ignore(); }
  void keyPressEvent(QKeyEvent* e) override {
    const int before = currentIndex();
    QTabBar::keyPressEvent(e);
    const int now = currentIndex();
    if (now == before || now < 0) return;
    const bool focused = hasFocus();
    const QPointer<CTabBarWidget> self(this);
    TellOwner(tabRect(now).center());
    if (self && focused && !hasFocus()) setFocus(Qt::OtherFocusReason);
  }

 private:
  void TellOwner(const QPoint& at) {
    if (CWnd* owner = WndFromWidget(parentWidget())) {
      const QPoint p = mapToParent(at);
      owner->OnLButtonDown(MK_LBUTTON, CPoint(p.x(), p.y()));
    }
  }
};

class CTabAreaWidget : public QWidget {
 public:
  explicit CTabAreaWidget(QWidget* parent) : QWidget(parent), bar(new CTabBarWidget(this)) {
    bar->move(0, 0);
  }
  CTabBarWidget* bar;

 protected:
  void resizeEvent(QResizeEvent*) override { bar->resize(width(), bar->sizeHint().height()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int top = bar->height();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(0, top - 1, width() - 1, height() - top);
  }
};

CTabBarWidget* TabBarOf(const CWnd* wnd) {
  auto* area = wnd ? dynamic_cast<CTabAreaWidget*>(wnd->GetWidget()) : nullptr;
  return area ? area->bar : nullptr;
}

struct CDialog::Data {
  struct Notify {
    int id;
    UINT code;
    std::function<void(int)> handler;
  };
  std::vector<Notify> notifies;
  std::vector<std::unique_ptr<CWnd>> controls;
  bool modal = false;
  int result = IDCANCEL;
};

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_pParent(parent), m_data(std::make_unique<Data>()) {}

CDialog::~CDialog() {
  if (HasWindow()) {
    QWidget* w = GetWidget();
    DetachWidget();
    m_data->controls.clear();
    delete w;
  }
}

BOOL CDialog::OnCmdMsg(UINT id, CCmdUI* pUI) {
  if (CWnd::OnCmdMsg(id, pUI)) return TRUE;
  if (id < 0x8000 || id >= 0xF000) return FALSE;
  CWnd* owner = m_pParent ? m_pParent : GetParent();
  if (owner == this) owner = nullptr;
  if (owner && owner->OnCmdMsg(id, pUI)) return TRUE;
  CWnd* main = AfxGetMainWnd();
  if (main && main != this && main != owner && main->OnCmdMsg(id, pUI)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app ? app->OnCmdMsg(id, pUI) : FALSE;
}

void CDialog::MapNotify(int id, UINT code, std::function<void(int)> handler) {
  m_data->notifies.push_back({id, code, std::move(handler)});
}

void CDialog::SendControlNotify(int id, UINT code, int value) {
  if (g_notifyLockout == this) return;
  for (const Data::Notify& n : m_data->notifies)
    if (n.id == id && n.code == code) {
      n.handler(value);
      return;
    }
  if (code != BN_CLICKED) return;
  if (OnCmdMsg(static_cast<UINT>(id), nullptr)) return;
  if (id == IDOK) OnOK();
  if (id == IDCANCEL) OnCancel();
}

BOOL CDialog::BuildWindow(CWnd* parent, bool modal) {
  const DialogTemplate* tpl = AfxFindDialog(m_templateId);
  if (!tpl) return FALSE;
  QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
  const bool child = (tpl->style & WS_CHILD) != 0 && parentWidget;
  Qt::WindowFlags flags = Qt::Dialog;
  if (child) flags = Qt::Widget;
  else if ((tpl->style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  else flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  // A template font given in points (the in-memory template's font) sizes the
  // dialog units with it, as the dialog manager does: 8 points at 96 pixels
  // per inch is the standard face the units are made for. Sizes are in Qt's
  // pixels, which Qt itself scales to the screen's.
  const double logicalDpi = LogicalPixelsPerInchY();
  const double scale = m_templateFontPoints > 0 ? m_templateFontPoints * logicalDpi / 768.0 : 1.0;
  auto ux = [scale](int units) {
    return scale == 1.0 ? DialogUnitsToPixelsX(units) : static_cast<int>(std::lround(units * 1.5 * scale));
  };
  auto uy = [scale](int units) {
    return scale == 1.0 ? DialogUnitsToPixelsY(units) : static_cast<int>(std::lround(units * 1.625 * scale));
  };
  // A window without an owner of its own is owned by the main frame, as
  // owned windows are: the window manager keeps it above the frame, where a
  // click on the frame would otherwise bury it.
  QWidget* ownerWidget = parentWidget;
  if (!ownerWidget && !(tpl->style & WS_CHILD))
    if (CWnd* main = AfxGetMainWnd(); main && main != this) ownerWidget = main->GetWidget();
  GuardDialogWheel();
  auto* dialog = new CDialogWidget(ownerWidget, flags);
  dialog->setMouseTracking(true);
  // A destroyed window's widgets are deleted later, and the object may be
  // gone by then: a control's signal or focus reaches the object only while
  // the widget is still its window.
  auto notify = [this, dialog](int id, UINT code, int value = 0) {
    if (WndFromWidget(dialog) == this) SendControlNotify(id, code, value);
  };
  // QDialog turns a window type of 0 into a dialog window of its own: a page
  // must be made a plain child again, or it floats outside its owner.
  if (child) dialog->setWindowFlags(Qt::Widget);
  dialog->setModal(modal);
  // Without a template font, the classic 8-point face the dialog units assume.
  dialog->setFont(DialogFace(m_templateFontPoints > 0
                                 ? static_cast<int>(std::lround(m_templateFontPoints * logicalDpi / 72.0))
                                 : 11));
  dialog->setWindowTitle(ToQ(tpl->caption));
  dialog->setFixedSize(ux(tpl->cx), uy(tpl->cy));
  AttachWidget(dialog, true);
  m_data->modal = modal;

  QButtonGroup* radioGroup = nullptr;
  std::vector<QCalendarWidget*> calendars;
  std::vector<QWidget*> built(tpl->count, nullptr);
  for (size_t i = 0; i < tpl->count; ++i) {
    const DialogControl& c = tpl->controls[i];
    QRect geometry(ux(c.x), uy(c.y), ux(c.cx),
                   uy(c.cy));
    QWidget* widget = nullptr;
    const int id = c.id;
    switch (c.kind) {
      case ControlKind::Static: {
        auto* label = new QLabel(ToQ(c.text), dialog);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        Qt::Alignment align = (c.style & SS_CENTER) ? Qt::AlignHCenter : (c.style & SS_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(align | Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::GroupBox:
        widget = new QGroupBox(ToQ(c.text), dialog);
        break;
      case ControlKind::Edit: {
        if (c.style & ES_MULTILINE) {
          auto* edit = new QPlainTextEdit(dialog);
          edit->setReadOnly(c.style & ES_READONLY);
          edit->setPlainText(ToQ(c.text));
          QObject::connect(edit, &QPlainTextEdit::textChanged, [notify, id]() { notify(id, EN_CHANGE); });
          widget = edit;
        } else {
          auto* edit = new QLineEdit(ToQ(c.text), dialog);
          edit->setReadOnly(c.style & ES_READONLY);
          edit->setFrame(c.style & WS_BORDER);
          if (c.style & ES_CENTER) edit->setAlignment(Qt::AlignCenter);
          if (c.style & ES_RIGHT) edit->setAlignment(Qt::AlignRight);
          if (c.style & ES_READONLY) edit->setFocusPolicy(Qt::ClickFocus);
          QObject::connect(edit, &QLineEdit::textEdited, [notify, id]() { notify(id, EN_CHANGE); });
          edit->installEventFilter(new FocusNotifier(edit, [notify, id]() { notify(id, EN_SETFOCUS); }));
          widget = edit;
        }
        break;
      }
      case ControlKind::PushButton:
      case ControlKind::DefPushButton: {
        auto* button = new QPushButton(ToQ(c.text), dialog);
        button->setAutoDefault(false);
        button->setDefault(c.kind == ControlKind::DefPushButton);
        // A button without a tab stop (the hidden one that takes Enter) is
        // never reached by Tab: focusing it would scroll a fitted window to it.
        if (!(c.style & WS_TABSTOP)) button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QPushButton::clicked, [notify, id]() { notify(id, BN_CLICKED); });
        widget = button;
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new QCheckBox(ToQ(c.text), dialog);
        QObject::connect(box, &QCheckBox::clicked, [notify, id]() { notify(id, BN_CLICKED); });
        widget = box;
        break;
      }
      case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(ToQ(c.text), dialog);
        radio->setAutoExclusive(false);
        if (!radioGroup || (c.style & WS_GROUP)) {
          radioGroup = new QButtonGroup(dialog);
          radioGroup->setExclusive(true);
        }
        radioGroup->addButton(radio);
        QObject::connect(radio, &QRadioButton::clicked, [notify, id]() { notify(id, BN_CLICKED); });
        widget = radio;
        break;
      }
      case ControlKind::ComboBox: {
        auto* combo = new QComboBox(dialog);
        combo->setEditable((c.style & CBS_DROPDOWN) != 0);
        combo->setProperty("nvSorted", (c.style & CBS_SORT) != 0);
        // What a list offers never replaces what a person types: no inline
        // completion of the typed text into an entry (the toolkit's default).
        if (combo->isEditable()) {
          combo->setInsertPolicy(QComboBox::NoInsert);
          combo->setCompleter(nullptr);
        }
        if (combo->isEditable())
          QObject::connect(combo->lineEdit(), &QLineEdit::textEdited,
                           [notify, id](const QString&) { notify(id, CBN_EDITCHANGE); });
        QObject::connect(combo, QOverload<int>::of(&QComboBox::activated),
                         [notify, id](int) { notify(id, CBN_SELCHANGE); });
        widget = combo;
        geometry.setHeight(std::min(geometry.height(), uy(14)));
        break;
      }
      case ControlKind::ListBox: {
        auto* list = new QListWidget(dialog);
        list->setProperty("nvSorted", (c.style & LBS_SORT) != 0);
        if (c.style & LBS_MULTIPLESEL) list->setSelectionMode(QAbstractItemView::MultiSelection);
        else if (c.style & LBS_EXTENDEDSEL) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (c.style & LBS_NOTIFY)
          QObject::connect(list, &QListWidget::itemDoubleClicked,
                           [notify, id](QListWidgetItem*) { notify(id, LBN_DBLCLK); });
        widget = list;
        break;
      }
      case ControlKind::Tab: {
        auto* area = new CTabAreaWidget(dialog);
        QObject::connect(area->bar, &QTabBar::currentChanged, [notify, id](int) { notify(id, TCN_SELCHANGE); });
        widget = area;
        break;
      }
      case ControlKind::Bitmap: {
        auto* picture = new QLabel(dialog);
        // Clicks and moves over a picture are the dialog's.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (const QImage* image = BitmapResourceImage(c.resource))
          picture->setPixmap(QPixmap::fromImage(image->scaled(geometry.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        widget = picture;
        break;
      }
      case ControlKind::UpDown:
        widget = new CUpDownWidget(dialog, c.style & UDS_HORZ, [notify, id](int delta) { notify(id, UDN_DELTAPOS, delta); });
        break;
      case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, dialog);
        QObject::connect(slider, &QSlider::sliderReleased, [notify, id]() { notify(id, NM_RELEASEDCAPTURE); });
        QObject::connect(slider, &QSlider::valueChanged, [notify, id, slider](int) {
          if (!slider->isSliderDown()) notify(id, NM_RELEASEDCAPTURE);
        });
        widget = slider;
        break;
      }
      case ControlKind::DateTime: {
        auto* edit = new QDateTimeEdit(dialog);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        if (c.style & DTS_RIGHTALIGN) edit->setAlignment(Qt::AlignRight);
        QObject::connect(edit, &QDateTimeEdit::dateTimeChanged,
                         [notify, id](const QDateTime&) { notify(id, DTN_DATETIMECHANGE); });
        widget = edit;
        break;
      }
      case ControlKind::MonthCalendar: {
        auto* calendar = new QCalendarWidget(dialog);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(true);
        QObject::connect(calendar, &QCalendarWidget::selectionChanged, [notify, id]() { notify(id, MCN_SELCHANGE); });
        calendars.push_back(calendar);
        widget = calendar;
        break;
      }
      case ControlKind::Progress: {
        auto* bar = new QProgressBar(dialog);
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
      case ControlKind::RichEdit:
        widget = CreateRichEditWidget(dialog);
        break;
      case ControlKind::ListView: {
        auto* list = new QTreeWidget(dialog);
        list->setRootIsDecorated(false);
        list->setColumnCount(0);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->header()->setStretchLastSection(false);
        QObject::connect(list, &QTreeWidget::itemSelectionChanged, [notify, id, list]() {
          const QList<QTreeWidgetItem*> chosen = list->selectedItems();
          notify(id, LVN_ITEMCHANGED, chosen.isEmpty() ? -1 : list->indexOfTopLevelItem(chosen.front()));
        });
        widget = list;
        break;
      }
    }
    if (!widget) continue;
    built[i] = widget;
    widget->setGeometry(geometry);
    if (c.style & WS_DISABLED) widget->setEnabled(false);
    if (c.kind == ControlKind::GroupBox) widget->lower();
    auto control = std::make_unique<CWnd>();
    control->AttachWidget(widget, false);
    control->SetDlgCtrlID(id);
    m_data->controls.push_back(std::move(control));
  }
  GiveLabelsTheirMnemonics(tpl, built);
  for (QCalendarWidget* calendar : calendars) FitCalendarColumnsToDayNames(dialog, calendar);
  if (!child) FitToScreen(dialog, ownerWidget);
  if (child) {
    dialog->move(ux(tpl->x), uy(tpl->y));
  } else if (tpl->style & DS_CENTER) {
    QScreen* screen = parentWidget ? parentWidget->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      QRect area = screen->availableGeometry();
      dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
  } else if (parentWidget) {
    dialog->move(parentWidget->mapToGlobal(QPoint(ux(tpl->x), uy(tpl->y))));
  }
  return TRUE;
}

void AfxOwnWindowsBy(CWnd* owner) {
  QWidget* frame = owner ? owner->GetWidget() : nullptr;
  if (!frame) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == frame || w->parentWidget() || !dynamic_cast<CDialogWidget*>(w)) continue;
    if (!dynamic_cast<CDialog*>(WndFromWidget(w))) continue;
    // A new parent hides a window: one already shown is shown again where
    // it stood.
    const bool shown = w->isVisible();
    const QPoint at = w->pos();
    const bool placed = w->testAttribute(Qt::WA_Moved);
    w->setParent(frame, w->windowFlags());
    if (placed) w->move(at);
    if (shown) w->show();
  }
}

INT_PTR CDialog::DoModal() {
  if (!BuildWindow(m_pParent ? m_pParent : AfxGetMainWnd(), true)) return -1;
  m_data->result = IDCANCEL;
  auto* dialog = static_cast<QDialog*>(GetWidget());
  OnInitDialog();
  {
    ModalScope modal;
    OpenModalEntry entry(false, FromQ(dialog->windowTitle()), dialog);
    dialog->exec();
  }
  INT_PTR result = m_data->result;
  QWidget* w = GetWidget();
  DetachWidget();
  m_data->controls.clear();
  delete w;
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (HasWindow()) return FALSE;
  m_templateId = templateId;
  m_pParent = parent;
  if (!BuildWindow(parent, false)) return FALSE;
  OnInitDialog();
  const DialogTemplate* tpl = AfxFindDialog(templateId);
  if (tpl && (tpl->style & WS_VISIBLE)) GetWidget()->show();
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
  m_data->result = result;
  auto* dialog = dynamic_cast<QDialog*>(GetWidget());
  if (!dialog) return;
  if (m_data->modal)
    dialog->done(result);
  else
    dialog->hide();
}

// ---- Data exchange -------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  const NotifyLockout lockout(this);
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return dx.m_failed ? FALSE : TRUE;
}

CWnd* CDataExchange::PrepareCtrl(int id) {
  m_lastControl = id;
  return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

void CDataExchange::Fail(const char* message) {
  if (m_failed) return;
  m_failed = true;
  // The message is shown once: the way back to the control tells no handler
  // of the dialog, whenever the focus arrives there.
  const NotifyLockout lockout(m_pDlgWnd);
  CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_lastControl) : nullptr;
  QWidget* target = control ? control->GetWidget() : nullptr;
  if (target && target->focusPolicy() != Qt::NoFocus) {
    WatchFocusReturn();
    g_focusReturn = target;
  }
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  if (control) {
    control->SetFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control->GetWidget())) edit->selectAll();
    // The field refused is shown, however the window gets its focus back.
    BringFittedControlIntoView(target);
  }
  // Already there (the window was given back at once): nothing more to wait for.
  if (target && g_focusReturn == target && target->hasFocus()) g_focusReturn = nullptr;
}

namespace {

QWidget* ControlWidget(CDataExchange* pDX, int id) {
  CWnd* control = pDX->PrepareCtrl(id);
  return control ? control->GetWidget() : nullptr;
}

CString ControlText(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQ(edit->text());
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return FromQ(edit->toPlainText());
  if (auto* combo = qobject_cast<QComboBox*>(w)) return FromQ(combo->currentText());
  if (auto* label = qobject_cast<QLabel*>(w)) return FromQ(label->text());
  return CString();
}

void SetControlText(QWidget* w, const CString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (edit->text() != ToQ(text)) edit->setText(ToQ(text));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    edit->setPlainText(ToQ(text));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(ToQ(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    const int i = combo->findText(ToQ(text));
    if (i >= 0) combo->setCurrentIndex(i);
    else if (combo->isEditable()) combo->setEditText(ToQ(text));
  }
}

CString Trimmed(const CString& s) {
  CString t = s;
  t.Trim();
  return t;
}

// Whole text as a signed integer; false for anything else.
bool ParseInteger(const CString& text, long long& value) {
  CString t = Trimmed(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    if (v > 4294967295LL) return false;
  }
  value = negative ? -v : v;
  return true;
}

// Whole text as a finite number: "inf", "nan" and what overflows ("1e999")
// are no numbers a field can keep.
bool ParseReal(const CString& text, double& value) {
  CString t = Trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = StrtodC(t.c_str(), &end);
  return end && *end == '\0' && std::isfinite(value);
}

// The shortest of the usual forms that reads back as the same value (of the
// type it is kept in), so that OK without a change keeps it exactly.
template <typename Number>
CString ExactText(Number value, int fewestDigits, int mostDigits) {
  CString text;
  for (int digits = fewestDigits; digits <= mostDigits; ++digits) {
    text = FormatC("%.*g", digits, static_cast<double>(value));
    if (!std::isfinite(value) || static_cast<Number>(StrtodC(text.c_str(), nullptr)) == value) break;
  }
  return text;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, long& value) {
  if (pDX->m_failed) return;
  QWidget* w = ControlWidget(pDX, id);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseInteger(ControlText(w), v) || v < -2147483648LL || v > 2147483647LL)
      return pDX->Fail("Please enter an integer.");
    value = static_cast<long>(v);
  } else {
    SetControlText(w, FormatC("%ld", value));
  }
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  long v = value;
  DDX_Text(pDX, id, v);
  if (pDX->m_bSaveAndValidate && !pDX->m_failed) value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
  if (pDX->m_failed) return;
  QWidget* w = ControlWidget(pDX, id);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseInteger(ControlText(w), v) || v < 0 || v > 4294967295LL)
      return pDX->Fail("Please enter a positive integer.");
    value = static_cast<UINT>(v);
  } else {
    SetControlText(w, FormatC("%u", value));
  }
}

void DDX_Text(CDataExchange* pDX, int id, double& value) {
  if (pDX->m_failed) return;
  QWidget* w = ControlWidget(pDX, id);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!ParseReal(ControlText(w), v)) return pDX->Fail("Please enter a number.");
    value = v;
  } else {
    SetControlText(w, ExactText(value, 15, 17));
  }
}

void DDX_Text(CDataExchange* pDX, int id, float& value) {
  if (pDX->m_failed) return;
  QWidget* w = ControlWidget(pDX, id);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!ParseReal(ControlText(w), v) || v > 3.402823466e38 || v < -3.402823466e38)
      return pDX->Fail("Please enter a number.");
    value = static_cast<float>(v);
  } else {
    SetControlText(w, ExactText(value, 6, 9));
  }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  if (pDX->m_failed) return;
  QWidget* w = ControlWidget(pDX, id);
  if (!w) return;
  if (pDX->m_bSaveAndValidate)
    value = ControlText(w);
  else
    SetControlText(w, value);
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  if (pDX->m_failed) return;
  auto* button = qobject_cast<QAbstractButton*>(ControlWidget(pDX, id));
  if (!button) return;
  if (pDX->m_bSaveAndValidate)
    value = button->isChecked() ? 1 : 0;
  else
    button->setChecked(value != 0);
}

void DDX_Check(CDataExchange* pDX, int id, bool& value) {
  int v = value ? 1 : 0;
  DDX_Check(pDX, id, v);
  value = v != 0;
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
  if (pDX->m_failed) return;
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(pDX, id));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    value = FromQ(combo->currentText());
  } else {
    // Selects the first entry that begins with the text (case-insensitive).
    QString q = ToQ(value);
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
      if (combo->itemText(i).startsWith(q, Qt::CaseInsensitive)) found = i;
    if (found >= 0) combo->setCurrentIndex(found);
    else if (combo->isEditable()) combo->setEditText(q);
  }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
  if (pDX->m_failed) return;
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(pDX, id));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate)
    index = combo->currentIndex();
  else
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_Slider(CDataExchange* pDX, int id, int& value) {
  if (pDX->m_failed) return;
  auto* slider = qobject_cast<QSlider*>(ControlWidget(pDX, id));
  if (!slider) return;
  if (pDX->m_bSaveAndValidate)
    value = slider->value();
  else
    slider->setValue(value);
}

void DDX_DateTimeCtrl(CDataExchange* pDX, int id, SYSTEMTIME& value) {
  if (pDX->m_failed) return;
  auto* edit = qobject_cast<QDateTimeEdit*>(ControlWidget(pDX, id));
  if (!edit) return;
  if (pDX->m_bSaveAndValidate) {
    QDateTime t = edit->dateTime();
    value.wYear = static_cast<WORD>(t.date().year());
    value.wMonth = static_cast<WORD>(t.date().month());
    value.wDay = static_cast<WORD>(t.date().day());
    value.wDayOfWeek = static_cast<WORD>(t.date().dayOfWeek() % 7);
    value.wHour = static_cast<WORD>(t.time().hour());
    value.wMinute = static_cast<WORD>(t.time().minute());
    value.wSecond = static_cast<WORD>(t.time().second());
    value.wMilliseconds = 0;
  } else {
    QDate date(value.wYear, value.wMonth, value.wDay);
    QTime time(value.wHour, value.wMinute, value.wSecond);
    const QSignalBlocker quiet(edit);
    if (date.isValid() && time.isValid()) edit->setDateTime(QDateTime(date, time));
  }
}

void DDX_MonthCalCtrl(CDataExchange* pDX, int id, SYSTEMTIME& value) {
  if (pDX->m_failed) return;
  auto* calendar = qobject_cast<QCalendarWidget*>(ControlWidget(pDX, id));
  if (!calendar) return;
  if (pDX->m_bSaveAndValidate) {
    const QDate d = calendar->selectedDate();
    value = SYSTEMTIME{};
    value.wYear = static_cast<WORD>(d.year());
    value.wMonth = static_cast<WORD>(d.month());
    value.wDay = static_cast<WORD>(d.day());
    value.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);
  } else {
    const QDate date(value.wYear, value.wMonth, value.wDay);
    const QSignalBlocker quiet(calendar);
    if (date.isValid()) calendar->setSelectedDate(date);
  }
}

void CProgressCtrl::SetRange(short lower, short upper) {
  if (auto* bar = qobject_cast<QProgressBar*>(GetWidget())) bar->setRange(lower, upper);
}

int CProgressCtrl::SetPos(int position) {
  auto* bar = qobject_cast<QProgressBar*>(GetWidget());
  if (!bar) return 0;
  const int old = bar->value();
  bar->setValue(position);
  return old < bar->minimum() ? bar->minimum() : old;
}

int CProgressCtrl::GetPos() const {
  auto* bar = qobject_cast<QProgressBar*>(GetWidget());
  return bar ? bar->value() : 0;
}

void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& control) {
  if (control.HasWindow() || !pDX || !pDX->m_pDlgWnd) return;
  CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id);
  if (!item || !qobject_cast<QProgressBar*>(item->GetWidget())) return;
  QWidget* widget = item->GetWidget();
  item->DetachWidget();
  control.AttachWidget(widget, false);
  control.SetDlgCtrlID(id);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue) {
  if (pDX->m_failed || !pDX->m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue)
    pDX->Fail(FormatC("Please enter an integer between %d and %d.", minValue, maxValue).c_str());
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue) {
  if (pDX->m_failed || !pDX->m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue)
    pDX->Fail(FormatC("Please enter an integer between %u and %u.", minValue, maxValue).c_str());
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minValue, float maxValue) {
  if (pDX->m_failed || !pDX->m_bSaveAndValidate) return;
  if (!(value >= minValue && value <= maxValue))
    pDX->Fail(FormatC("Please enter a number between %.6g and %.6g.", static_cast<double>(minValue),
                      static_cast<double>(maxValue)).c_str());
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minValue, double maxValue) {
  if (pDX->m_failed || !pDX->m_bSaveAndValidate) return;
  if (!(value >= minValue && value <= maxValue))
    pDX->Fail(FormatC("Please enter a number between %.15g and %.15g.", minValue, maxValue).c_str());
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars) {
  if (pDX->m_failed) return;
  if (!pDX->m_bSaveAndValidate) {
    CWnd* control = pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetDlgItem(pDX->m_lastControl) : nullptr;
    if (auto* edit = control ? qobject_cast<QLineEdit*>(control->GetWidget()) : nullptr) edit->setMaxLength(maxChars);
    return;
  }
  if (value.GetLength() > maxChars)
    pDX->Fail(FormatC("Please enter no more than %d characters.", maxChars).c_str());
}

namespace {

// Where a sorted list puts a new entry: after the entries that compare
// lower or equal without regard to case.
template <typename Text>
int SortedPlace(int count, const QString& item, Text textAt) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (QString::compare(textAt(mid), item, Qt::CaseInsensitive) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

template <typename Widget>
Widget* ControlOfType(CWnd* dialog, int id) {
  CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr;
  return control ? qobject_cast<Widget*>(control->GetWidget()) : nullptr;
}

}  // namespace

void AfxAddComboString(CWnd* dialog, int id, const char* text) {
  auto* combo = ControlOfType<QComboBox>(dialog, id);
  if (!combo) return;
  const QString item = ToQ(text);
  // Adding an entry must not replace the text already typed.
  const QString typed = combo->currentText();
  if (combo->property("nvSorted").toBool())
    combo->insertItem(SortedPlace(combo->count(), item, [combo](int i) { return combo->itemText(i); }), item);
  else
    combo->addItem(item);
  if (combo->isEditable()) combo->setEditText(typed);
}

int AfxGetComboCount(CWnd* dialog, int id) {
  auto* combo = ControlOfType<QComboBox>(dialog, id);
  return combo ? combo->count() : 0;
}

CString AfxGetComboString(CWnd* dialog, int id, int index) {
  auto* combo = ControlOfType<QComboBox>(dialog, id);
  return combo && index >= 0 && index < combo->count() ? FromQ(combo->itemText(index)) : CString();
}

int AfxAddListString(CWnd* dialog, int id, const char* text) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  if (!list) return -1;
  const QString item = ToQ(text);
  int row = list->count();
  if (list->property("nvSorted").toBool())
    row = SortedPlace(list->count(), item, [list](int i) { return list->item(i)->text(); });
  list->insertItem(row, item);
  return row;
}

int AfxGetListCurSel(CWnd* dialog, int id) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  if (!list) return -1;
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

BOOL AfxSetListCurSel(CWnd* dialog, int id, int index) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  if (!list || index < -1 || index >= list->count()) return FALSE;
  if (index < 0) list->clearSelection();
  else list->setCurrentRow(index);
  return TRUE;
}

void AfxSetComboText(CWnd* dialog, int id, const char* text) {
  auto* combo = ControlOfType<QComboBox>(dialog, id);
  if (!combo) return;
  const QString q = ToQ(text);
  combo->setCurrentIndex(combo->findText(q, Qt::MatchExactly | Qt::MatchCaseSensitive));
  if (combo->isEditable()) combo->setEditText(q);
}

CString AfxGetComboText(CWnd* dialog, int id) {
  auto* combo = ControlOfType<QComboBox>(dialog, id);
  return combo ? FromQ(combo->currentText()) : CString();
}

void AfxTurnOffComboCompletion(CWnd* dialog, int id) {
  auto* combo = ControlOfType<QComboBox>(dialog, id);
  if (combo && combo->isEditable()) combo->setCompleter(nullptr);
}

std::string AfxGetDlgItemUtf8(CWnd* dialog, int id) {
  CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr;
  QWidget* w = control ? control->GetWidget() : nullptr;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  return {};
}

void AfxResetListContent(CWnd* dialog, int id) {
  if (auto* list = ControlOfType<QListWidget>(dialog, id)) list->clear();
}

int AfxGetListCount(CWnd* dialog, int id) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  return list ? list->count() : 0;
}

CString AfxGetListText(CWnd* dialog, int id, int index) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  QListWidgetItem* item = list ? list->item(index) : nullptr;
  return item ? FromQ(item->text()) : CString();
}

bool AfxIsListSelected(CWnd* dialog, int id, int index) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  QListWidgetItem* item = list ? list->item(index) : nullptr;
  return item && item->isSelected();
}

void AfxSetListSelected(CWnd* dialog, int id, int index, bool selected) {
  auto* list = ControlOfType<QListWidget>(dialog, id);
  if (QListWidgetItem* item = list ? list->item(index) : nullptr) item->setSelected(selected);
}

// ---- Tab control ----------------------------------------------------------------------------

LONG CTabCtrl::InsertItem(int index, const char* text) {
  CTabBarWidget* bar = TabBarOf(this);
  if (!bar) return -1;
  return bar->insertTab(index, ToQ(text));
}

int CTabCtrl::GetItemCount() const {
  CTabBarWidget* bar = TabBarOf(this);
  return bar ? bar->count() : 0;
}

BOOL CTabCtrl::GetItemRect(int index, RECT* rect) const {
  CTabBarWidget* bar = TabBarOf(this);
  if (!bar || !rect || index < 0 || index >= bar->count()) return FALSE;
  const QRect r = bar->tabRect(index).translated(bar->pos());
  rect->left = r.left();
  rect->top = r.top();
  rect->right = r.right() + 1;
  rect->bottom = r.bottom() + 1;
  return TRUE;
}

int CTabCtrl::GetCurFocus() const {
  CTabBarWidget* bar = TabBarOf(this);
  return bar ? bar->currentIndex() : -1;
}

void CTabCtrl::SetCurFocus(int index) {
  if (CTabBarWidget* bar = TabBarOf(this))
    if (index >= 0 && index < bar->count()) bar->setCurrentIndex(index);
}

void DDX_Control(CDataExchange* pDX, int id, CTabCtrl& control) {
  if (control.HasWindow() || !pDX || !pDX->m_pDlgWnd) return;
  CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id);
  if (!item || !dynamic_cast<CTabAreaWidget*>(item->GetWidget())) return;
  QWidget* widget = item->GetWidget();
  item->DetachWidget();
  control.AttachWidget(widget, false);
  control.SetDlgCtrlID(id);
}

void AfxResetComboContent(CWnd* dialog, int id) {
  CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr;
  if (auto* combo = control ? qobject_cast<QComboBox*>(control->GetWidget()) : nullptr) {
    const QString text = combo->currentText();
    combo->clear();
    if (combo->isEditable()) combo->setEditText(text);
  }
}

void AfxListViewAddColumn(CWnd* dialog, int id, const char* title, int width) {
  auto* list = ControlOfType<QTreeWidget>(dialog, id);
  if (!list) return;
  const int column = list->columnCount();
  list->setColumnCount(column + 1);
  list->headerItem()->setText(column, ToQ(title));
  list->setColumnWidth(column, width);
}

void AfxListViewDeleteAllItems(CWnd* dialog, int id) {
  if (auto* list = ControlOfType<QTreeWidget>(dialog, id)) list->clear();
}

void AfxListViewInsertItem(CWnd* dialog, int id, int index, const std::vector<CString>& cells) {
  auto* list = ControlOfType<QTreeWidget>(dialog, id);
  if (!list) return;
  auto* item = new QTreeWidgetItem;
  for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), ToQ(cells[i]));
  list->insertTopLevelItem(std::clamp(index, 0, list->topLevelItemCount()), item);
}

int AfxListViewGetItemCount(CWnd* dialog, int id) {
  auto* list = ControlOfType<QTreeWidget>(dialog, id);
  return list ? list->topLevelItemCount() : 0;
}

void AfxListViewSelectItem(CWnd* dialog, int id, int index) {
  auto* list = ControlOfType<QTreeWidget>(dialog, id);
  if (!list) return;
  QTreeWidgetItem* item = list->topLevelItem(index);
  if (!item) {
    list->clearSelection();
    return;
  }
  list->setCurrentItem(item);
  item->setSelected(true);
}

bool AfxListViewIsItemSelectedAndFocused(CWnd* dialog, int id, int index) {
  auto* list = ControlOfType<QTreeWidget>(dialog, id);
  QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
  return item && item->isSelected() && list->currentItem() == item;
}

CString AfxListViewGetItemText(CWnd* dialog, int id, int index, int column) {
  auto* list = ControlOfType<QTreeWidget>(dialog, id);
  QTreeWidgetItem* item = list ? list->topLevelItem(index) : nullptr;
  return item ? FromQ(item->text(column)) : CString();
}

void AfxTabInsertItem(CWnd* dialog, int id, const char* text) {
  if (CTabBarWidget* tabs = TabBarOf(dialog ? dialog->GetDlgItem(id) : nullptr)) tabs->addTab(ToQ(text));
}

int AfxTabGetCurSel(CWnd* dialog, int id) {
  CTabBarWidget* tabs = TabBarOf(dialog ? dialog->GetDlgItem(id) : nullptr);
  return tabs ? tabs->currentIndex() : -1;
}

void AfxTabSetCurSel(CWnd* dialog, int id, int index) {
  if (CTabBarWidget* tabs = TabBarOf(dialog ? dialog->GetDlgItem(id) : nullptr)) tabs->setCurrentIndex(index);
}

void AfxSetDateTimeFormat(CWnd* dialog, int id, const char* format) {
  CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr;
  if (auto* edit = control ? qobject_cast<QDateTimeEdit*>(control->GetWidget()) : nullptr)
    edit->setDisplayFormat(QString::fromLatin1(format));
}

void AfxSetSliderRange(CWnd* dialog, int id, int minValue, int maxValue) {
  CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr;
  if (auto* slider = control ? qobject_cast<QSlider*>(control->GetWidget()) : nullptr)
    slider->setRange(minValue, maxValue);
}

void SetFileChooserHandler(std::function<BOOL(CString& path)> handler) { g_fileChooser = std::move(handler); }

std::vector<CString> AfxFileChooserNameFilters(const char* filter) {
  std::vector<CString> filters;
  const QStringList parts = ToQ(filter ? filter : "").split('|');
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QRegularExpression("[; ]"), Qt::SkipEmptyParts))
      for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()})
        if (!patterns.contains(variant)) patterns << variant;
    filters.push_back(FromQ(QString("%1 (%2)").arg(parts[i].trimmed(), patterns.join(' '))));
  }
  return filters;
}

namespace {

// The toolkit's file chooser lays itself out, at a size its views ask for
// that takes no account of the screen: at a large scale on a small screen its
// lower part ("Files of type", Cancel) would lie below the screen's edge. It
// is made as large as it asks within the screen, with the same room for the
// window manager's frame as the program's own dialogs, and never smaller
// than its controls need (which a screen of 1024 x 600 at twice the size
// still holds).
void FitChooserToScreen(QFileDialog& chooser, QWidget* near) {
  const QSize room = WindowRoomOnScreen(near);
  if (room.isEmpty()) return;
  const QSize asked = chooser.sizeHint().expandedTo(chooser.size());
  chooser.resize(asked.boundedTo(room).expandedTo(chooser.minimumSizeHint()));
}

}  // namespace

namespace {

// The chooser's name (UTF-8, as the file system names it) as system text;
// a name that code page 1252 cannot hold is refused with a box saying why.
BOOL TakeChosenName(const std::string& chosen, bool english, CWnd* parent, CString& path) {
  const std::string refusal = PathRefusal(chosen, english);
  if (!refusal.empty()) {
    ::MessageBox(parent ? parent->GetSafeHwnd() : nullptr, refusal.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  std::string text;
  if (!SystemTextOfPath(chosen, text)) return FALSE;
  path = text;
  return TRUE;
}

}  // namespace

BOOL AfxChooseFileSystemFile(BOOL open, const char* defaultExtension, const char* fileName, const char* filter,
                             CWnd* parent, std::string& fileSystemPath) {
  if (g_fileChooser) {
    CString chosen;
    BOOL confirmed;
    {
      ModalScope modal;
      confirmed = g_fileChooser(chosen);
    }
    if (!confirmed) return FALSE;
    fileSystemPath = chosen.c_str();
    return TRUE;
  }
  QStringList filters;
  for (const CString& f : AfxFileChooserNameFilters(filter)) filters << ToQ(f.c_str());
  QFileDialog chooser(parent ? parent->GetWidget() : nullptr);
  chooser.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  chooser.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!filters.isEmpty()) chooser.setNameFilters(filters);
  if (defaultExtension) chooser.setDefaultSuffix(ToQ(defaultExtension).remove(0, defaultExtension[0] == '.' ? 1 : 0));
  if (fileName) chooser.selectFile(ToQ(fileName));
  FitChooserToScreen(chooser, parent ? parent->GetWidget() : nullptr);
  GuardDialogWheel();
  int result;
  {
    ModalScope modal;
    result = chooser.exec();
  }
  if (result != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return FALSE;
  fileSystemPath = chooser.selectedFiles().first().toStdString();
  return TRUE;
}

BOOL AfxChooseFile(BOOL open, const char* defaultExtension, const char* fileName, const char* filter, CWnd* parent,
                   CString& path, bool english) {
  std::string chosen;
  return AfxChooseFileSystemFile(open, defaultExtension, fileName, filter, parent, chosen) &&
         TakeChosenName(chosen, english, parent, path);
}
