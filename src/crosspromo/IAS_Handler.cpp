/*
 * Puts one banner's picture on an image and opens its address on a tap. It polls the manager:
 * while textureSet is false each update tries to load, and a set stamped later than the last
 * refresh clears textureSet again. The old picture stays on screen until the new one is there.
 * Either set is reached through IAS_Manager::Instance, and without a manager nothing happens.
 */
#include "crosspromo/IAS_Handler.h"

#include "crosspromo/IAS_Manager.h"
#include "platform/base/log.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/os/os.h"

namespace {

constexpr eng::Color kHidden{1, 1, 1, 0};
constexpr eng::Color kShown{1, 1, 1, 1};

float now() {
    return static_cast<float>(eng::world().time().real_time);
}

} // namespace

void IAS_Handler::describe(eng::Describe<IAS_Handler>& d) {
    d.field("bannerID", &IAS_Handler::bannerID)
        .field("backscreen_ad", &IAS_Handler::backscreen_ad)
        .field("textureSet", &IAS_Handler::textureSet)
        .op("FncBtnPress", &IAS_Handler::FncBtnPress);
}

void IAS_Handler::awake() {
    if (auto* image = object().get_component<eng::Image>()) TextureIas = image->handle<eng::Image>();
    // White with zero alpha keeps the element invisible until a picture arrives.
    if (!textureSet && TextureIas) TextureIas->color = kHidden;
}

void IAS_Handler::start() {
    if (!textureSet) LoadTexture();
}

void IAS_Handler::LoadTexture() {
    IAS_Manager* manager = IAS_Manager::Instance.get();
    if (!manager || !TextureIas) return;
    const bool ready = backscreen_ad ? manager->Backscreen_IASReady() : manager->Main_IASReady();
    if (!ready) return;
    const float updated = backscreen_ad ? manager->BackscreenLastUpdated() : manager->MainLastUpdated();
    if (updated == empty_at_) return;
    const IASPicture picture = manager->GetAdTexture(bannerID, backscreen_ad);
    if (!picture) {
        empty_at_ = updated;
        return;
    }
    TextureIas->picture = picture;
    textureSet = true;
    TextureIas->color = kShown;
}

void IAS_Handler::update() {
    if (!textureSet) LoadTexture();
    IAS_Manager* manager = IAS_Manager::Instance.get();
    if (!manager) return;
    const float updated = backscreen_ad ? manager->BackscreenLastUpdated() : manager->MainLastUpdated();
    // A tie also counts as new, so a set finished at the very moment of the last refresh is not
    // missed; the cost is one more load.
    if (updated >= LastUpdated) {
        LastUpdated = now();
        textureSet = false;
    }
}

void IAS_Handler::FncBtnPress() {
    eng::log_line(object().name() + ": I am clicked.");
    IAS_Manager* manager = IAS_Manager::Instance.get();
    if (!manager) return;
    const bool ready = backscreen_ad ? manager->Backscreen_IASReady() : manager->Main_IASReady();
    if (!ready) return;
    // Copied before the reset below, which empties the main list the address comes from.
    const std::string url = manager->GetAdURL(bannerID, backscreen_ad);
    const std::size_t count =
        backscreen_ad ? manager->Backscreen_BannerURLs.size() : manager->Main_BannerURLs.size();
    if (bannerID < 1 || static_cast<std::size_t>(bannerID) > count) return; // a place the set does not have
    // A tap on a backscreen banner rebuilds the main set too. The rebuild moves a screen on to its
    // next banner where its rotation is stored.
    manager->ResetMainBanners();
    // The open-address service opens only allow-listed schemes, and never through a shell.
    if (!url.empty()) eng::open_address(url);
}
