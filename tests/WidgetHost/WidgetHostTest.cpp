// The host stand-in: starting an extension through its entry point, the
// provider contract, reload requests and running a button's intent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WidgetHost/WidgetHost.h"
#include "WidgetHost/WidgetRuntime.h"

namespace widgethost {

// A tiny entry type for a test widget.
struct CountEntry {
  double date = 0;
  int generation = 0;
};
// Both functions stand in CountEntry's own namespace, outside the unnamed one, so that templates
// handling the entry can find them by argument-dependent lookup.
double timelineDate(const CountEntry& entry) { return entry.date; }
std::string timelineJson(const CountEntry& entry) {
  return "{\"generation\":" + std::to_string(entry.generation) + "}";
}

namespace {

// Counts timeline requests; can be told to break the contract.
class CountingProvider final : public TimelineProvider<CountEntry> {
 public:
  // Mutable because getTimeline is const. The count becomes the generation of the entry handed
  // out, so a test can tell from an entry how many timelines were asked for.
  mutable int timelines = 0;
  // Dates the entries and sets the reload instant, which is 900 later: 100 gives 1000. Tests move
  // it by hand, as nothing here reads a real clock.
  double now = 100;
  // How often getSnapshot calls its completion: 1 keeps the contract, 0 and 2 break it.
  // getTimeline ignores it and completes once.
  int completions = 1;

  // Generation -1 marks a placeholder, 0 a snapshot, and 1 upwards a timeline, so an entry shows
  // which method made it.
  CountEntry placeholder(const TimelineProviderContext&) const override { return {now, -1}; }
  void getSnapshot(const TimelineProviderContext&,
                   const std::function<void(CountEntry)>& completion) const override {
    for (int i = 0; i < completions; ++i) completion({now, 0});
  }
  void getTimeline(const TimelineProviderContext&,
                   const std::function<void(Timeline<CountEntry>)>& completion) const override {
    ++timelines;
    completion({{{now, timelines}}, TimelineReloadPolicy::atOrAfter(now + 900)});
  }
};

// The kind parameter picks the outcome of perform: "fail" throws, an empty text does nothing, and
// any other text requests a reload of the widget kind it names.
class AskForReload final : public AppIntent {
 public:
  IntentParameter kind{"kind", "Kind"};
  std::string_view title() const override { return "Reload"; }
  std::vector<const IntentParameter*> parameters() const override { return {&kind}; }
  IntentResult perform() override {
    if (kind.text() == "fail") throw std::runtime_error("refused");
    if (!kind.text().empty()) WidgetCenter::shared().reloadTimelines(kind.text());
    return IntentResult::result();
  }
};

// Global because the entry point takes no arguments; testExtensionMain reads it when it builds the
// configuration.
std::shared_ptr<CountingProvider> provider;

int testExtensionMain() {
  return WidgetRuntime::run({StaticConfiguration<CountEntry>{
      .kind = "Counter",
      .provider = provider,
      .content =
          [](const CountEntry& entry, const EnvironmentValues&) {
            // A fresh intent is made for each view drawn, so views do not share parameter values.
            auto intent = std::make_shared<AskForReload>();
            intent->kind.set("Counter");
            return Column(Alignment::leading, 4,
                          {Text(std::to_string(entry.generation)),
                           Button(intent, Text("Reload")).accessibilityIdentifier("reload")});
          },
      .configurationDisplayName = "Counter",
      .description = "Counts",
      .supportedFamilies = {WidgetFamily::systemSmall},
  }});
}

class WidgetHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The provider must exist before launch, which runs the entry point that puts this pointer
    // into the configuration.
    provider = std::make_shared<CountingProvider>();
    host.launch(&testExtensionMain);
  }
  void TearDown() override { provider.reset(); }
  WidgetHost host;
  TimelineProviderContext context;
};

TEST_F(WidgetHostTest, LaunchRegistersTheExtensionsWidget) {
  ASSERT_EQ(host.widgets().size(), 1u);
  EXPECT_EQ(host.widget("Counter").configurationDisplayName(), "Counter");
  EXPECT_THROW((void)host.widget("Other"), std::out_of_range);
  // Run on its own, outside a host, the entry point has nobody to hand to.
  EXPECT_EQ(testExtensionMain(), 1);
  WidgetHost empty;
  // An entry point that returns 0 without having registered a configuration breaks the contract
  // too, so launch does not go by the return value alone.
  EXPECT_THROW(empty.launch([] { return 0; }), WidgetContractError);
}

TEST_F(WidgetHostTest, CompletionsMustBeCalledExactlyOnce) {
  // Generation 0 shows that the entry came from getSnapshot and not from a timeline.
  EXPECT_EQ(host.snapshot("Counter", context).json(), R"({"generation":0})");
  provider->completions = 0;
  EXPECT_THROW((void)host.snapshot("Counter", context), WidgetContractError);
  provider->completions = 2;
  EXPECT_THROW((void)host.snapshot("Counter", context), WidgetContractError);
}

TEST_F(WidgetHostTest, KeepsTheTimelineUntilItsReloadInstantOrAReloadRequest) {
  // The first request at 100 sets the reload instant to 1000, so the entry at 999 still comes from
  // timeline 1.
  EXPECT_EQ(host.entryAt("Counter", context, 100).as<CountEntry>()->generation, 1);
  EXPECT_EQ(host.entryAt("Counter", context, 999).as<CountEntry>()->generation, 1);
  // The policy's instant has come.
  provider->now = 1000;
  // The instant itself already counts as due. With now at 1000 the new timeline lasts until 1900,
  // so the later steps at 1002 and 1003 can change only through a reload request.
  EXPECT_EQ(host.entryAt("Counter", context, 1000).as<CountEntry>()->generation, 2);
  EXPECT_EQ(host.entryAt("Counter", context, 1001).as<CountEntry>()->generation, 2);
  // A request for another kind must leave this timeline alone.
  WidgetCenter::shared().reloadTimelines("Other");
  EXPECT_EQ(host.entryAt("Counter", context, 1002).as<CountEntry>()->generation, 2);
  WidgetCenter::shared().reloadTimelines("Counter");
  EXPECT_EQ(host.entryAt("Counter", context, 1003).as<CountEntry>()->generation, 3);
}

TEST_F(WidgetHostTest, TappingAButtonRunsItsIntentAndReportsTheReload) {
  const AnyEntry entry = host.entryAt("Counter", context, 100);
  const ViewNode view = host.view("Counter", entry, {WidgetFamily::systemSmall, ColorScheme::dark});
  EXPECT_EQ(view.type, ViewType::widget);
  EXPECT_EQ(view.scheme, ColorScheme::dark);
  const ViewNode* button = findButton(view, "reload");
  ASSERT_NE(button, nullptr);
  // The center is shared by the whole process and may have counted reloads from other tests, so
  // only the difference is compared.
  const auto before = WidgetCenter::shared().reloadCount("Counter");
  EXPECT_TRUE(host.tap(*button, "Counter"));
  EXPECT_EQ(WidgetCenter::shared().reloadCount("Counter"), before + 1);
  // 101 is well before the reload instant of 1000, so generation 2 can only come from the reload
  // that the tap requested.
  EXPECT_EQ(host.entryAt("Counter", context, 101).as<CountEntry>()->generation, 2);

  // With kind never set, perform requests nothing, and the host reports false. An exception from
  // an intent, as below, reaches the caller unchanged.
  AskForReload quiet;
  EXPECT_FALSE(host.perform(quiet, "Counter"));
  AskForReload failing;
  failing.kind.set("fail");
  EXPECT_THROW(host.perform(failing, "Counter"), std::runtime_error);

  // The button has a working intent, so the refusal comes from its disabled state.
  ViewNode disabled = Button(std::make_shared<AskForReload>(), Text("x")).disabledWhen(true);
  EXPECT_THROW(host.tap(disabled, "Counter"), std::invalid_argument);
}

}  // namespace
}  // namespace widgethost
