/*
 * Turns one entry into a tree of view nodes in two steps. The constructor works out the State and
 * keeps the snapshot's revision; body() then builds the main column, and for the medium family the
 * side column, from these two members alone. Nothing refers back to the entry after construction,
 * so body() can be called for several families and schemes. Without a snapshot the State keeps its
 * defaults, which lead to the welcome text.
 */
#include "LumoraWidget/QuickPracticeWidgetView.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "LearningCore/foundation/Saturating.h"
#include "LearningCore/quickpractice/QuickPracticeRoute.h"
#include "LearningCore/quickpractice/detail/CardSelection.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"

namespace lumora {

using namespace widgethost;

namespace palette {
DynamicColor background() {
  return {Color::fractions(0.96, 0.98, 0.95), Color::fractions(0.11, 0.15, 0.17)};
}
DynamicColor accent() {
  return {Color::fractions(0.08, 0.37, 0.33), Color::fractions(0.56, 0.75, 0.71)};
}
}  // namespace palette

std::string dueCountLine(std::int64_t count) {
  // A 64-bit count takes at most 20 characters and the fixed text under 30 bytes of UTF-8, so the
  // line fits; a longer format would be cut by snprintf. The cast below matches %lld where
  // std::int64_t is another type.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, strings::dueCountFormat, static_cast<long long>(count));
  return buffer;
}

QuickPracticeWidgetView::QuickPracticeWidgetView(const QuickPracticeEntry& entry,
                                                 const lc::Calendar& calendar) {
  if (!entry.snapshot) return;
  // The cards as read (views into the snapshot's bytes): one filtering into
  // pointers serves the current card, the reveal flag and the next button,
  // and only the card shown is copied.
  const detail::SnapshotView& snapshot = entry.snapshot->view();
  const lc::Instant at = entry.date;
  // New words still allowed on the entry's day: a goal of 10 with 4 counted leaves 6, and with 12
  // counted leaves 0 instead of -2.
  const std::int64_t allowance = std::max<std::int64_t>(
      0, lc::saturatingSub(snapshot.dailyGoal,
                           lc::newWordCount(snapshot.recentNewReviews, at, calendar)));
  // The pointers lead into the entry's own cards, so they are used only within this constructor.
  const std::vector<const detail::CardView*> eligible =
      lc::detail::eligibleCards(std::span<const detail::CardView>(snapshot.cards), at, allowance);
  const std::span<const detail::CardView* const> shown(eligible);
  state_.hasSnapshot = true;
  state_.eligibleCount = eligible.size();
  // Counted without a branch: up to 100,000 dates, due or not at random.
  std::int64_t due = 0;
  // A date equal to the entry's counts as due: at 100, the dates 90, 100 and 110 give 2. The dates
  // are a list apart from the cards, so the count can differ from eligibleCount.
  for (const lc::Instant dueAt : snapshot.dueDates) due += dueAt.seconds <= at.seconds ? 1 : 0;
  state_.dueCount = due;
  if (const detail::CardView* const* card =
          lc::detail::shownCard(entry.interaction, snapshot.revision, shown)) {
    // The copy owns its texts, because the views point into storage held by the entry, which may
    // be gone when body() runs.
    state_.currentCard = (*card)->owned();
  }
  // Takes the same revision and eligible list as the card above, so the flag and the card are
  // judged on the same data.
  state_.revealed = lc::detail::shownRevealed(entry.interaction, snapshot.revision, shown);
  revision_ = snapshot.revision;
}

ViewNode QuickPracticeWidgetView::body(const EnvironmentValues& environment) const {
  std::vector<ViewNode> columns;
  columns.push_back(mainColumn(environment.widgetFamily));
  // Any other family gets the main column alone.
  if (environment.widgetFamily == WidgetFamily::systemMedium) {
    columns.push_back(Divider());
    columns.push_back(sideColumn());
  }
  ViewNode root;
  root.type = ViewType::widget;
  root.family = environment.widgetFamily;
  root.scheme = environment.colorScheme;
  root.containerBackground = palette::background();
  // The widget's own URL follows the card drawn, and falls back to the study route when there is
  // none.
  root.url = state_.currentCard ? state_.currentCard->route().url()
                                : lc::QuickPracticeRoute::study().url();
  root.contentTransitionsDisabled = true;
  root.animationsDisabled = true;
  root.children.push_back(Row(Alignment::top, 14, std::move(columns)));
  return root;
}

// Draws the header, then either the current card with its two buttons or a title, a hint and a
// study link. The choice rests on currentCard alone, so a snapshot with no card to show takes the
// second form too.
ViewNode QuickPracticeWidgetView::mainColumn(WidgetFamily family) const {
  const DynamicColor accent = palette::accent();
  std::vector<ViewNode> children;
  children.push_back(Text(strings::header)
                         .font(Font::system(10, FontWeight::bold))
                         .foregroundColor(accent)
                         .lineLimit(1)
                         .minimumScaleFactor(0.8));
  if (state_.currentCard) {
    const lc::WidgetStudyCard& card = *state_.currentCard;
    const bool revealed = state_.revealed;
    // A long term shrinks before it is cut: 21 points may go down to about 13.7, and 25 to about
    // 16.3.
    children.push_back(Text(card.term)
                           .font(Font::system(family == WidgetFamily::systemSmall ? 21 : 25,
                                              FontWeight::bold, FontDesign::rounded))
                           .lineLimit(1)
                           .minimumScaleFactor(0.65));
    // While hidden, the tree holds only the placeholder and not the meaning. Both share the font,
    // line limit and minimum height.
    children.push_back(
        Text(revealed ? card.meaningVi : strings::meaningPlaceholder)
            .font(Font::system(12, FontWeight::regular))
            .foregroundStyle(revealed ? ForegroundStyle::primary() : ForegroundStyle::secondary())
            .lineLimit(2)
            .frame(
                Frame{.maxWidth = infinity, .minHeight = 28, .alignment = Alignment::topLeading}));
    children.push_back(Spacer(0));

    // The intent names the revision and card drawn here, and the state wanted rather than a
    // toggle: two taps on the same drawing both ask for reveal, or both for hide.
    auto revealIntent = std::make_shared<ChangeQuickCardIntent>(
        revision_, card.id, revealed ? lc::CardAction::hide : lc::CardAction::reveal);
    // Carries the id of the card being left; the successor is not chosen here.
    auto nextIntent =
        std::make_shared<ChangeQuickCardIntent>(revision_, card.id, lc::CardAction::next);
    std::vector<ViewNode> buttons;
    buttons.push_back(
        Button(std::move(revealIntent), Text(revealed ? strings::hide : strings::reveal)
                                            .font(Font::system(11, FontWeight::semibold))
                                            .frame(Frame{.maxWidth = infinity, .minHeight = 28}))
            .buttonStyle(ButtonStyle::bordered)
            .tint(accent)
            .accessibilityIdentifier("widget-reveal"));
    // With a single eligible card there is no other to move to, so the button is drawn disabled
    // below a count of 2.
    buttons.push_back(
        Button(std::move(nextIntent), Symbol("arrow.right")
                                          .font(Font::system(12, FontWeight::semibold))
                                          .frame(Frame{.minWidth = 24, .minHeight = 28}))
            .buttonStyle(ButtonStyle::bordered)
            .tint(accent)
            .accessibilityLabel(strings::nextCard)
            .disabledWhen(state_.eligibleCount < 2));
    children.push_back(Row(Alignment::center, 6, std::move(buttons)));
  } else {
    // Tells a snapshot without a card to show from no snapshot at all.
    children.push_back(Text(state_.hasSnapshot ? strings::nothingDueTitle : strings::welcomeTitle)
                           .font(Font::headline())
                           .lineLimit(2));
    children.push_back(Text(strings::openAppHint)
                           .font(Font::caption())
                           .foregroundStyle(ForegroundStyle::secondary())
                           .lineLimit(2));
    children.push_back(Spacer(0));
    children.push_back(
        Link(lc::QuickPracticeRoute::study().url(),
             Text(strings::studyNow).font(Font::caption().bold()).foregroundColor(accent)));
  }
  return Column(Alignment::leading, 8, std::move(children))
      .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

ViewNode QuickPracticeWidgetView::sideColumn() const {
  const DynamicColor accent = palette::accent();
  std::vector<ViewNode> children;
  // Without a snapshot the line is left out, as a count of 0 would claim that nothing is due. The
  // three links do not depend on the snapshot.
  if (state_.hasSnapshot) {
    children.push_back(
        Text(dueCountLine(state_.dueCount)).font(Font::caption().bold()).foregroundColor(accent));
  }
  children.push_back(
      Link(lc::QuickPracticeRoute::study().url(), Label(strings::study, "rectangle.on.rectangle")));
  children.push_back(
      Link(lc::QuickPracticeRoute::insights().url(), Label(strings::insights, "lightbulb")));
  children.push_back(
      Link(lc::QuickPracticeRoute::speaking().url(), Label(strings::speaking, "waveform")));
  // The fixed width of 105 leaves the remaining room to the main column, whose maximum width is
  // unbounded.
  return Column(Alignment::leading, 10, std::move(children))
      .font(Font::system(12, FontWeight::semibold))
      .foregroundColor(accent)
      .frame(Frame{.width = 105, .alignment = Alignment::leading});
}

}  // namespace lumora
