/*
 * Builds the row of filter controls and keeps them in step with one value, filters_, which the
 * controls only mirror. A user's action goes through edit, which changes a copy, stores it if it
 * differs, has sync update the controls and then emits filtersEdited. A value from outside goes
 * through setFilters to sync and emits nothing. While sync writes to the controls, syncing_ is
 * true, so the signals those writes cause do not come back as edits.
 */
#include "library/LibraryFilterBar.h"

#include "design/EditorialPalette.h"
#include "design/SymbolIcon.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace qm::library {

LibraryFilterBar::LibraryFilterBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("filterBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Search by name"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(240);
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { edit([&](LibraryFilters& f) { f.searchText = text; }); });

  auto combo = [this](const char* name, int width) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaximumWidth(width);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
  };
  location_ = combo("locationFilter", 180);
  type_ = combo("typeFilter", 160);
  type_->addItem(QStringLiteral("All types"));
  for (const QString& t : LibraryFilters::cardTypes()) type_->addItem(t, t);
  rarity_ = combo("rarityFilter", 160);
  rarity_->addItem(QStringLiteral("All rarities"));
  for (const QString& r : LibraryFilters::rarities()) rarity_->addItem(capitalized(r), r);
  // The combo boxes use activated, which fires for a user's choice but not for setCurrentIndex, so
  // sync can move them freely. An "All" entry carries no data, and its invalid variant becomes an
  // empty filter.
  connect(location_, &QComboBox::activated, this, [this](int i) {
    const QVariant id = location_->itemData(i);
    edit([&](LibraryFilters& f) {
      f.locationFilter = id.isValid() ? std::optional<std::int64_t>(id.toLongLong()) : std::nullopt;
    });
  });
  auto text = [](QComboBox* box, int i) {
    const QVariant v = box->itemData(i);
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
  };
  connect(type_, &QComboBox::activated, this,
          [this, text](int i) { edit([&](LibraryFilters& f) { f.typeFilter = text(type_, i); }); });
  connect(rarity_, &QComboBox::activated, this,
          [this, text](int i) { edit([&](LibraryFilters& f) { f.rarityFilter = text(rarity_, i); }); });

  colorButton_ = new QToolButton(this);
  colorButton_->setObjectName(QStringLiteral("colorMenuButton"));
  colorButton_->setAutoRaise(true);
  colorButton_->setPopupMode(QToolButton::InstantPopup);
  colorButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  colorButton_->setMaximumWidth(180);
  colorMenu_ = new QMenu(colorButton_);
  colorMenu_->setObjectName(QStringLiteral("colorMenu"));
  colorButton_->setMenu(colorMenu_);
  buildColorMenu();

  review_ = new QCheckBox(QStringLiteral("Needs review"), this);
  review_->setObjectName(QStringLiteral("needsReview"));
  connect(review_, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](LibraryFilters& f) { f.showOnlyNeedsReview = on; }); });

  clear_ = new QPushButton(QStringLiteral("Clear filters"), this);
  clear_->setObjectName(QStringLiteral("clearFilters"));
  // The click only emits a signal; filters_ stays as it is until setFilters brings a new value.
  connect(clear_, &QPushButton::clicked, this, &LibraryFilterBar::clearFiltersClicked);

  for (QWidget* w :
       std::initializer_list<QWidget*>{search_, location_, type_, rarity_, colorButton_, review_})
    row->addWidget(w);
  row->addStretch(1);
  row->addWidget(clear_);
  // This comes last because it ends in sync, which touches the controls and the colour menu's
  // actions, so they must exist by now. It also gives the location menu its "All locations" entry.
  setBoxes({});
}

void LibraryFilterBar::edit(const std::function<void(LibraryFilters&)>& change) {
  // The search field and the check box also signal changes made by code; those caused by sync stop
  // here.
  if (syncing_) return;
  LibraryFilters next = filters_;
  change(next);
  // Choosing the entry that is already selected ends here, so filtersEdited stands for a real
  // change.
  if (next == filters_) return;
  filters_ = next;
  // The controls are updated before the signal goes out, so a listener finds them in agreement
  // with filters().
  sync();
  emit filtersEdited(filters_);
}

void LibraryFilterBar::setFilters(const LibraryFilters& filters) {
  filters_ = filters;
  sync();
}

void LibraryFilterBar::setBoxes(const std::vector<Box>& boxes) {
  boxes_ = boxes;
  syncing_ = true;
  location_->clear();
  location_->addItem(QStringLiteral("All locations"));
  for (const Box& box : boxes_) location_->addItem(box.name, QVariant::fromValue<qint64>(box.id));
  syncing_ = false;
  // Clearing the menu lost its selection; sync finds the entry again by the location id in
  // filters_.
  sync();
}

QString LibraryFilterBar::colorButtonText() const { return colorButton_->text(); }

void LibraryFilterBar::sync() {
  syncing_ = true;
  // Setting even the same text would move the cursor to the end, which would disturb someone
  // typing in the middle of a word.
  if (search_->text() != filters_.searchText) search_->setText(filters_.searchText);
  auto select = [](QComboBox* box, const QVariant& value) {
    // Index 0 is the "All" entry and the result when no entry carries the value. The search starts
    // at 1 because that entry has no data to compare.
    int index = 0;
    for (int i = 1; i < box->count(); ++i)
      if (box->itemData(i) == value) index = i;
    box->setCurrentIndex(index);
  };
  // The id is wrapped as qint64, as setBoxes stores it, so both sides of the comparison have the
  // same type.
  select(location_,
         filters_.locationFilter ? QVariant::fromValue<qint64>(*filters_.locationFilter) : QVariant());
  select(type_, filters_.typeFilter ? QVariant(*filters_.typeFilter) : QVariant());
  select(rarity_, filters_.rarityFilter ? QVariant(*filters_.rarityFilter) : QVariant());
  review_->setChecked(filters_.showOnlyNeedsReview);
  clear_->setVisible(filters_.hasAnyFilter());
  syncColorMenu();
  syncing_ = false;
}

void LibraryFilterBar::buildColorMenu() {
  QMenu* mode = colorMenu_->addMenu(QStringLiteral("Mode"));
  mode->setObjectName(QStringLiteral("colorModeMenu"));
  // The group is exclusive, so checking one mode unchecks the one before.
  auto* modes = new QActionGroup(mode);
  for (ColorMode m : ColorMode::allCases()) {
    QAction* a = mode->addAction(m.title());
    a->setCheckable(true);
    modes->addAction(a);
    modeActions_.push_back(a);
    connect(a, &QAction::triggered, this, [this, m] { edit([&](LibraryFilters& f) { f.colorMode = m; }); });
  }
  colorMenu_->addSeparator();
  for (const QString& letter : LibraryFilters::colorLetters()) {
    QAction* a = colorMenu_->addAction(colorName(letter));
    a->setObjectName(QStringLiteral("color") + letter);
    letterActions_.push_back(a);
    connect(a, &QAction::triggered, this, [this, letter] {
      edit([&](LibraryFilters& f) {
        // remove returns false when the letter was not selected, and only then is it inserted.
        // With W selected, choosing U gives W and U; choosing W after that leaves U.
        if (!f.colorSelection.remove(letter)) f.colorSelection.insert(letter);
      });
    });
  }
  colorMenu_->addSeparator();
  clearColors_ = colorMenu_->addAction(QStringLiteral("Clear colors"));
  clearColors_->setObjectName(QStringLiteral("clearColors"));
  connect(clearColors_, &QAction::triggered, this, [this] {
    edit([&](LibraryFilters& f) {
      f.colorSelection.clear();
      // The mode is reset too, because a mode other than match counts as a filter even with no
      // letter selected.
      f.colorMode = ColorMode::match;
    });
  });
}

void LibraryFilterBar::syncColorMenu() {
  const bool plain = filters_.colorSelection.isEmpty() && filters_.colorMode == ColorMode::match;
  colorButton_->setText(plain ? QStringLiteral("Colors")
                              : colorMenuTitle(filters_.colorSelection, filters_.colorMode));
  colorButton_->setIcon(design::symbolIcon(QStringLiteral("paintpalette")));
  // The actions were added in the order of allCases, and the letters below in that of
  // colorLetters, so an index means the same in both lists.
  for (std::size_t i = 0; i < modeActions_.size(); ++i)
    modeActions_[i]->setChecked(ColorMode::allCases()[i] == filters_.colorMode);
  for (std::size_t i = 0; i < letterActions_.size(); ++i) {
    const bool on = filters_.colorSelection.contains(LibraryFilters::colorLetters()[qsizetype(i)]);
    // The letter actions are not checkable; their icon alone shows whether they are selected.
    letterActions_[i]->setIcon(
        design::symbolIcon(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square")));
  }
  clearColors_->setEnabled(!plain);
}

}  // namespace qm::library
