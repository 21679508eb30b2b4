// The review service on the desktop. There is no store sheet to bring up, so the service draws its own:
// a small panel over the game where the player picks stars, may write a comment, and sends it or not.
// A sent review goes into the analytics store, where `drivingschool analytics` lists it.
#include "platform/ads/ads.h"

#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/core/ui.h"
#include "platform/core/world.h"

#include <algorithm>

namespace eng {

namespace {

// The star row in launch_review_flow is laid out for five stars, so changing this count means
// changing the positions there too.
constexpr int kMaxStars = 5;
constexpr int kSheetSortOrder = 60; // above the game's canvases and the ad manager's panels
constexpr Color kShade{0, 0, 0, 0.55f};
constexpr Color kCard{0.96f, 0.96f, 0.93f, 1};
constexpr Color kInk{0.1f, 0.1f, 0.12f, 1};

Object* add_child(World& w, Object* parent, const char* name, Vec2 position, Vec2 size) {
    Object* o = w.create_object(name, parent);
    auto* r = o->add_component<Rect>();
    r->position = position;
    r->size = size;
    return o;
}

// Returns the new Text so that a caller can override the ink colour, as add_button does for its
// white label.
Text* add_text(Object* o, const std::string& text, float font_size) {
    auto* t = o->add_component<Text>();
    t->text = text;
    t->font_size = font_size;
    t->color = kInk;
    return t;
}

// The label is a child object as large as the button. The button comes back without a listener, so
// it does nothing until the caller pushes one.
Button* add_button(World& w, Object* parent, const char* name, const std::string& label, Vec2 position,
                   Vec2 size) {
    Object* o = add_child(w, parent, name, position, size);
    o->add_component<Image>()->sprite = SpriteRef{"button_normal"};
    auto* b = o->add_component<Button>();
    Object* l = add_child(w, o, (std::string(name) + "_Label").c_str(), {0, 0}, size);
    add_text(l, label, 26)->color = Color::white();
    return b;
}

} // namespace

// State of one open sheet, made at launch and given up in finish(). The world owns the objects, so
// the sheet keeps handles and the methods test them before use.
struct DesktopReview::Sheet {
    Handle<Object> root;
    std::vector<Handle<Image>> stars;
    Handle<InputField> comment;
    Handle<Button> send;
    // Zero means no star has been picked yet, and send() refuses to go on while it holds.
    int chosen = 0;
    FlowDone done;
};

DesktopReview::DesktopReview() = default;

// The button listeners capture this service, so a sheet still on screen has to go when the service
// does.
DesktopReview::~DesktopReview() {
    if (sheet_ && sheet_->root && World::current()) World::current()->destroy(sheet_->root.get());
}

// Grants a ticket that launch_review_flow() later redeems. A non-empty failure_ refuses instead:
// the caller gets no flow, only that text, and no ticket is spent. Either answer goes through
// post_to_main instead of being called from here.
void DesktopReview::request_review_flow(FlowReady done) {
    ++requests_;
    if (!failure_.empty()) {
        log_warning("review: review flow requested; refused: " + failure_);
        if (done) post_to_main([done = std::move(done), error = failure_] { done(std::nullopt, error); });
        return;
    }
    const ReviewFlow flow{next_ticket_++};
    open_tickets_.push_back(flow.ticket);
    log_line("review: review flow " + std::to_string(flow.ticket) + " requested");
    if (done) post_to_main([done = std::move(done), flow] { done(flow, ""); });
}

// Redeems a granted ticket and puts up the sheet. An unknown ticket, a missing world or a sheet
// already open ends the flow at once with an error; otherwise the answer waits for send() or
// dismiss().
void DesktopReview::launch_review_flow(const ReviewFlow& flow, FlowDone done) {
    ++launches_;
    // Moves done away, so it can be used once, and each use below returns straight after it. The
    // lambda keeps the pointer, not the text, so pass only strings that live as long as the
    // program.
    auto finish_now = [&](const char* error) {
        if (done) post_to_main([done = std::move(done), error] { done(error); });
    };
    auto it = std::find(open_tickets_.begin(), open_tickets_.end(), flow.ticket);
    if (it == open_tickets_.end()) {
        log_line("review: launch of review flow " + std::to_string(flow.ticket) +
                 ", which was never granted or is used up; nothing to show");
        return finish_now(kReviewNoFlow);
    }
    // The ticket is spent before the checks below, so a launch that finds no world or an open
    // sheet uses it up as well. Launching ticket 7 twice gives kReviewNoFlow the second time.
    open_tickets_.erase(it);
    World* w = World::current();
    if (!w || sheet_open()) {
        log_line("review: review flow " + std::to_string(flow.ticket) + " launched with " +
                 (w ? "a review sheet already open" : "no world") + "; nothing to show");
        return finish_now(w ? kReviewDismissed : kReviewNoScreen);
    }
    log_line("review: review flow " + std::to_string(flow.ticket) + " launched; the review sheet is open");

    // The sheet is kept across scene loads: a flow finishes only when the player answers it.
    sheet_ = std::make_unique<Sheet>();
    // From here the sheet owns the callback and finish() posts it; finish_now would find it empty.
    sheet_->done = std::move(done);
    Object* root = w->create_object(kSheetName);
    root->keep_across_scenes();
    root->add_component<Canvas>()->sort_order = kSheetSortOrder;
    Object* shade = w->create_object("Shade", root);
    auto* shade_rect = shade->add_component<Rect>();
    shade_rect->anchor_min = {0, 0};
    shade_rect->anchor_max = {1, 1};
    shade_rect->size = {0, 0};
    shade->add_component<Image>()->color = kShade;
    Object* card = add_child(*w, root, "Card", {0, 0}, {620, 420});
    card->add_component<Image>()->color = kCard;
    add_text(add_child(*w, card, "Title", {0, 160}, {580, 50}), "Enjoying Driving School?", 32);
    add_text(add_child(*w, card, "Hint", {0, 115}, {580, 36}), "Tap the stars, then send your review.", 22);
    for (int i = 1; i <= kMaxStars; ++i) {
        const std::string name = "Star_" + std::to_string(i);
        // The middle star, number 3, sits at x 0. Star 1 lands at (1 - 3) * 90 = -180 and star 5
        // at 180, and 72 wide stars at steps of 90 leave gaps of 18.
        Object* star = add_child(*w, card, name.c_str(), {float(i - 3) * 90.0f, 45}, {72, 72});
        auto* img = star->add_component<Image>();
        img->sprite = SpriteRef{"star_grey"};
        auto* b = star->add_component<Button>();
        // Captures i by value, counted from 1, while the stars vector counts from 0: star i is
        // entry i - 1.
        b->listeners.push_back([this, i] { choose_stars(i); });
        sheet_->stars.push_back(img->handle<Image>());
    }
    Object* field = add_child(*w, card, "Comment", {0, -40}, {540, 60});
    field->add_component<Image>()->color = Color::white();
    auto* input = field->add_component<InputField>();
    input->placeholder = "Tell us more (optional)";
    input->character_limit = kCommentLimit;
    sheet_->comment = input->handle<InputField>();
    Button* send_button = add_button(*w, card, "Send", "Send", {130, -145}, {220, 64});
    // Stays off until choose_stars() has a rating; send() checks for one too, so a direct call
    // cannot skip it.
    send_button->interactable = false;
    send_button->listeners.push_back([this] { send(); });
    sheet_->send = send_button->handle<Button>();
    add_button(*w, card, "NotNow", "Not now", {-130, -145}, {220, 64})->listeners.push_back([this] {
        dismiss();
    });
    // Set last, because sheet_open() goes by this handle: the sheet counts as open only once it is
    // fully built.
    sheet_->root = root->handle();
}

// Both tests matter: a Sheet whose root object is gone from the world counts as closed, so a later
// launch can replace it.
bool DesktopReview::sheet_open() const {
    return sheet_ && sheet_->root;
}

// Colours the stars up to the chosen one: 3 turns entries 0, 1 and 2 yellow and 3 and 4 grey. A
// later pick replaces the earlier one, and a number outside 1 to kMaxStars leaves it as it was.
void DesktopReview::choose_stars(int stars) {
    if (!sheet_open() || stars < 1 || stars > kMaxStars) return;
    sheet_->chosen = stars;
    for (int i = 0; i < kMaxStars; ++i)
        if (auto& img = sheet_->stars[i]) img->sprite = SpriteRef{i < stars ? "star_yellow" : "star_grey"};
    if (sheet_->send) sheet_->send->interactable = true;
}

void DesktopReview::set_comment(std::string text) {
    if (sheet_open() && sheet_->comment) sheet_->comment->set_text(std::move(text));
}

void DesktopReview::send() {
    if (!sheet_open() || sheet_->chosen == 0) return;
    // Copied out before finish(), which destroys the input field along with the sheet.
    const std::string comment = sheet_->comment ? sheet_->comment->text() : std::string();
    const std::string stars = std::to_string(sheet_->chosen);
    if (World* w = World::current(); w && w->analytics)
        w->analytics->log_event(kEventName, {{"Stars", stars}, {"Comment", comment}});
    else
        log_line("review: no analytics service to keep the review in");
    log_line("review: review sent with " + stars + " stars");
    // An empty error is how done learns that the review was sent. This is also the outcome when
    // there was no analytics service to log to.
    finish("");
}

// Does nothing once the sheet is closed, so a second call cannot report the flow twice.
void DesktopReview::dismiss() {
    if (!sheet_open()) return;
    log_line("review: review sheet closed without a review");
    finish(kReviewDismissed);
}

// Common end of send() and dismiss(), which have both checked that sheet_ is set; it is
// dereferenced here without a test. Moving it into a local first makes sheet_open() false at once,
// before the objects are destroyed and the answer is posted. Without a world the answer is still
// posted.
void DesktopReview::finish(const std::string& error) {
    auto sheet = std::move(sheet_);
    if (World* w = World::current(); w && sheet->root) w->destroy(sheet->root.get());
    if (sheet->done) post_to_main([done = std::move(sheet->done), error] { done(error); });
}

std::unique_ptr<DesktopReview> make_desktop_review() {
    return std::make_unique<DesktopReview>();
}

} // namespace eng
