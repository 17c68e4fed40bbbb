/*
 * Builds two blocks of the settings page, one for the theme and one for the camera, over a
 * Preferences object that the caller owns and that must outlive both. A click or a picked row goes
 * straight into the preferences, and the changed signal brings back the theme and slinger values
 * when they are set elsewhere. The chosen camera is different: it is read once at construction and
 * afterwards follows only this page's own picker. Cameras are not looked up during construction,
 * so the picker offers just the automatic row until refreshCameraList() runs.
 */
#include "settings/PreferenceSections.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"
#include "platform/preferences/Preferences.h"
#include "recognition/CameraSession.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::settings {

using design::EditorialColor;
using design::EditorialLabel;
using design::FontWeight;

namespace {

// `raw` is the text stored in the preference and compared with it; `label` is only shown on the
// button.
struct ThemeChoice {
  const char* raw;
  const char* label;
};
// The array order is the order of the buttons from left to right.
constexpr ThemeChoice kThemes[] = {{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}};

EditorialLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new EditorialLabel(text, design::editorialFont(11), EditorialColor::InkSecondary, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

AppearanceSection::AppearanceSection(Preferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* picker = new QWidget(this);
  picker->setObjectName(QStringLiteral("themePicker"));
  picker->setMaximumWidth(360);
  auto* row = new QHBoxLayout(picker);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group_ = new QButtonGroup(this);
  for (const ThemeChoice& choice : kThemes) {
    auto* button = new QPushButton(QString::fromLatin1(choice.label), picker);
    button->setObjectName(QStringLiteral("theme_") + QString::fromLatin1(choice.raw));
    // The stored text travels with the button, so the click handler and syncFromPreference() need
    // no table from button to choice.
    button->setProperty("raw", QString::fromLatin1(choice.raw));
    button->setCheckable(true);
    button->setFont(design::editorialFont(12, FontWeight::Medium));
    row->addWidget(button, 1);
    group_->addButton(button);
  }
  column->addWidget(picker);
  column->addWidget(caption(
      QStringLiteral("System follows your macOS appearance. Light and Dark override it for this app only."),
      this));
  syncFromPreference();
  // buttonClicked comes from clicks and not from setChecked(), so checking a button in
  // syncFromPreference() does not write the preference again.
  connect(group_, &QButtonGroup::buttonClicked, this,
          [this](QAbstractButton* b) { preferences_.setThemePreference(b->property("raw").toString()); });
  connect(&preferences_, &Preferences::changed, this, [this](Preferences::Key key) {
    if (key == Preferences::Key::themePreference) syncFromPreference();
  });
}

// With no button checked, checkedButton() is null, hence the test before its property is read.
QString AppearanceSection::checkedTheme() const {
  return group_->checkedButton() ? group_->checkedButton()->property("raw").toString() : QString();
}

// Checks the button whose raw text equals the stored one. With "dark" stored only the third button
// compares equal; with "sepia" all three comparisons fail and checkedTheme() then returns an empty
// string.
void AppearanceSection::syncFromPreference() {
  const QString raw = preferences_.themePreference();
  // A stored text that names none of the choices checks none of them.
  group_->setExclusive(false);
  // An exclusive group refuses to uncheck its checked button, so without the switch around this
  // loop the old choice would stay lit for an unknown text.
  for (QAbstractButton* b : group_->buttons()) b->setChecked(b->property("raw").toString() == raw);
  group_->setExclusive(true);
}

// `picked_` is filled here from the stored camera, before any list exists. `list_` is only kept
// for refreshCameraList() and is not called here.
CameraSection::CameraSection(Preferences& preferences, CameraList cameras, std::function<void()> announce,
                             QWidget* parent)
    : QWidget(parent),
      preferences_(preferences),
      list_(std::move(cameras)),
      announce_(std::move(announce)),
      picked_(preferences.preferredCameraID()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  picker_ = new QComboBox(this);
  picker_->setObjectName(QStringLiteral("cameraPicker"));
  picker_->setAccessibleName(QStringLiteral("Active camera"));
  picker_->setMaximumWidth(480);
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* refresh = new QPushButton(this);
  refresh->setObjectName(QStringLiteral("refreshCameras"));
  refresh->setFlat(true);
  refresh->setCursor(Qt::PointingHandCursor);
  refresh->setFixedSize(28, 28);
  refresh->setIcon(design::symbolIcon(QStringLiteral("arrow.clockwise"), EditorialColor::Accent));
  refresh->setIconSize(QSize(12, 12));
  refresh->setToolTip(QStringLiteral("Refresh camera list"));
  row->addWidget(picker_, 1);
  row->addWidget(refresh);
  row->addStretch(0);
  column->addLayout(row);

  column->addWidget(
      caption(QStringLiteral("Switch takes effect when you next open the Scan tab. Plug in your USB "
                             "camera before refreshing."),
              this));
  emptyText_ =
      new EditorialLabel(QStringLiteral("No cameras detected. Plug in a USB webcam or activate Continuity "
                                        "Camera, then refresh."),
                         design::editorialFont(11, FontWeight::Medium), EditorialColor::Accent, this);
  emptyText_->setObjectName(QStringLiteral("noCameras"));
  emptyText_->setWordWrap(true);
  column->addWidget(emptyText_);

  auto* divider =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, this);
  divider->setFixedHeight(1);
  column->addSpacing(4);
  column->addWidget(divider);
  column->addSpacing(4);

  auto* slingerRow = new QHBoxLayout;
  slingerRow->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(new EditorialLabel(QStringLiteral("Slinger mode"),
                                      design::editorialFont(12, FontWeight::Semibold), EditorialColor::Ink,
                                      this));
  texts->addWidget(
      caption(QStringLiteral("Throttles the camera loop so a card slinger can't flip past the "
                             "recognizer. Slows table scanning, so leave off for stationary cards."),
              this));
  slinger_ = new QCheckBox(this);
  slinger_->setObjectName(QStringLiteral("slingerMode"));
  slinger_->setAccessibleName(QStringLiteral("Slinger mode"));
  // Set before toggled is connected, so showing the stored value does not store it again.
  slinger_->setChecked(preferences_.slingerMode());
  slingerRow->addLayout(texts, 1);
  slingerRow->addWidget(slinger_, 0, Qt::AlignVCenter);
  column->addLayout(slingerRow);

  // `cameras_` is still empty here, so this adds the automatic row alone and marks the empty-list
  // text as visible. If a camera is stored, no row is selected yet.
  rebuildPicker();
  connect(refresh, &QPushButton::clicked, this, &CameraSection::refreshCameraList);
  // activated reports a choice made by the user, not setCurrentIndex(), so rebuilding the picker
  // does not run choose().
  connect(picker_, &QComboBox::activated, this, &CameraSection::choose);
  connect(slinger_, &QCheckBox::toggled, this, [this](bool on) { preferences_.setSlingerMode(on); });
  connect(&preferences_, &Preferences::changed, this, [this](Preferences::Key key) {
    if (key == Preferences::Key::slingerMode) {
      // Unlike activated, toggled also fires for setChecked(). The blocker keeps a value that came
      // from the preferences from being written back to them.
      const QSignalBlocker block(slinger_);
      slinger_->setChecked(preferences_.slingerMode());
    }
  });
}

void CameraSection::refreshCameraList() {
  // Calling an empty std::function throws, so a missing source counts as an empty list.
  cameras_ = list_ ? list_() : std::vector<CameraDevice>{};
  rebuildPicker();
}

void CameraSection::rebuildPicker() {
  // Clearing and refilling moves the current row several times; the blocker hides those passing
  // states from listeners of the picker.
  const QSignalBlocker block(picker_);
  picker_->clear();
  // The invalid QVariant marks the automatic row, and choose() recognises it by that.
  picker_->addItem(QString::fromUtf8(kAutoText), QVariant());
  for (const CameraDevice& camera : cameras_)
    picker_->addItem(camera.name + QStringLiteral(" \u2014 ") + CameraDevice::rawValue(camera.kind),
                     camera.id);
  // A stored camera that is not listed matches no option; the preference stays as it is.
  int index = -1;
  if (!picked_) {
    index = 0;
  } else {
    // Starts at 1 because row 0 is the automatic one. With cameras "a" and "b" listed, a picked
    // "b" gives index 2, and a picked "c" leaves -1. If two cameras share an id, the later row
    // wins.
    for (int i = 1; i < picker_->count(); ++i)
      if (picker_->itemData(i).toString() == *picked_) index = i;
  }
  // Needed for -1 too: a combo box selects its first row by itself when items are added to an
  // empty one, which would show the automatic choice in place of an unlisted camera.
  picker_->setCurrentIndex(index);
  emptyText_->setVisible(cameras_.empty());
}

void CameraSection::choose(int index) {
  // itemData() of a negative index is also invalid, so without this test it would be taken for the
  // automatic row.
  if (index < 0) return;
  const QVariant data = picker_->itemData(index);
  // An empty optional stands for the automatic choice; other rows carry the camera's id.
  picked_ = data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt;
  CameraSession::setPreferredCamera(preferences_, picked_, announce_);
}

}  // namespace qm::settings
