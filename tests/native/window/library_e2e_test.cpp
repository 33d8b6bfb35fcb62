// The library in the real window, where it crosses the shell: a sidebar drag with real X pointer input,
// "Copy link to playlist" by a real click reaching the X clipboard, a cover upload whose multipart body
// crosses the api scheme, a header tint read from a proxied picture, and a start while the service
// resets every connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_support/e2e.h"
#include "window/desktop_window.h"
#include "window/signed_in.h"

namespace {

using namespace std::chrono_literals;
using namespace desktop_window;
using namespace signed_in;
using json = nlohmann::json;

std::string base64_decode(const std::string& text) {
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9') digit = c - '0' + 52;
    else if (c == '+' || c == '-') digit = 62;
    else if (c == '/' || c == '_') digit = 63;
    else continue;
    value = (value << 6) | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xff));
    }
  }
  return out;
}

// The requests the fake service logged for paths matching `pattern` (a regular expression), preflights left out.
json requests(e2e::FakeService& service, const std::string& pattern) {
  json out = json::array();
  const json log = service.control_get("/requests?path=" + pattern);
  for (auto& r : log["requests"])
    if (r["method"] != "OPTIONS") out.push_back(r);
  return out;
}

// Marks the element the expression finds, so that a real click can aim at it.
void mark(e2e::App& app, const std::string& element) {
  ASSERT_TRUE(app.wait_until("!!(" + element + ")"));
  app.value("(document.querySelectorAll('[data-e2e-aim]').forEach(e => e.removeAttribute('data-e2e-aim')), (" +
            element + ").setAttribute('data-e2e-aim', ''), true)");
}

const std::string kEntries = "[...document.querySelectorAll('[data-testid=sidebar-item]')]";

// The signed-in window, active for real input, with its sidebar filled.
class SidebarWindow : public testing::Test {
 protected:
  void SetUp() override {
    sign_in(app);
    window = window_of(app.pid());
    ASSERT_FALSE(window.empty());
    xdo("windowactivate --sync " + window);
    ASSERT_TRUE(app.wait_until(kEntries + ".length > 4", 30s));
  }

  e2e::Keyring keyring;
  e2e::FakeService service;
  e2e::App app;
  std::string window;
};

TEST_F(SidebarWindow, APlaylistDraggedOntoAFolderWithTheRealPointerMovesThere) {

  // The folder "Chill" and a playlist listed after it, both on screen.
  auto picked = app.value("(() => { const all = " + kEntries + "; const folder = all.find(e => e.getAttribute('aria-label') === 'Chill'"
                          " && e.getAttribute('data-route').startsWith('/folder/'));"
                          " const playlist = all.slice(all.indexOf(folder) + 1).find(e => e.getAttribute('aria-roledescription') === 'draggable entry'"
                          " && e.getAttribute('data-route').startsWith('/playlist/'));"
                          " return [folder.getAttribute('data-item-id'), playlist.getAttribute('data-item-id')]; })()");
  const std::string folder = picked[0], playlist = picked[1];
  const auto [fx, fy] = screen_point(app, window, "[data-testid=sidebar-item][data-item-id=\"" + folder + "\"]");
  const auto [px, py] = screen_point(app, window, "[data-testid=sidebar-item][data-item-id=\"" + playlist + "\"]");
  service.control_post("/requests/clear");
  // What the page saw of the pointer, for the message should the drop go wrong.
  app.value("(window.__pointer = [], ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(type =>"
            " addEventListener(type, e => __pointer.push(`${Math.round(performance.now())} ${type} ${e.clientX},${e.clientY} `"
            " + (e.target.closest?.('[data-item-id]')?.getAttribute('aria-label') ?? e.target.nodeName)), true)), true)");

  // Let go once the folder shows itself as the drop place.
  const std::string over = "document.querySelector('[data-testid=sidebar-item][data-item-id=\"" + folder +
                           "\"]')?.getAttribute('data-over') === 'true'";
  EXPECT_TRUE(drag(px, py, fx - px, fy - py, {}, [&] { return app.wait_until(over, 1s); })) << app.value("__pointer").dump();

  EXPECT_TRUE(app.wait_until("document.body.innerText.includes('Moved playlist to folder')", 15s)) << app.value("__pointer").dump();
  auto posts = requests(service, "%5E/api/v1/library/folders/" + folder + "/playlists$");
  ASSERT_EQ(posts.size(), 1u) << folder << " " << playlist << " "
                                  << app.value(kEntries + ".map(e => e.getAttribute('aria-label') + ' ' + e.getAttribute('data-item-id')).slice(0, 12)").dump();
  EXPECT_EQ(posts[0]["method"], "POST");
  EXPECT_EQ(json::parse(base64_decode(posts[0]["body"])), json({{"playlistId", playlist}}));
  EXPECT_TRUE(app.wait_until("!document.querySelector('[data-testid=sidebar-item][data-item-id=\"" + playlist + "\"]')"));
  // The release of the drag opened nothing.
  EXPECT_EQ(app.value("location.pathname"), "/home");
}

TEST_F(SidebarWindow, CopyLinkToPlaylistByARealClickPutsTheLinkOnTheXClipboard) {
  const std::string playlist = app.value(kEntries + ".find(e => e.getAttribute('aria-roledescription') === 'draggable entry'"
                                                    " && e.getAttribute('data-route').startsWith('/playlist/')).getAttribute('data-item-id')");
  // Something else on the clipboard first, so that a stale value cannot pass.
  e2e::output_of("printf stale | xclip -selection clipboard -i -loops 0 >/dev/null 2>&1 &");

  auto [x, y] = screen_point(app, window, "[data-testid=sidebar-item][data-item-id=\"" + playlist + "\"]");
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3");
  mark(app, "[...document.querySelectorAll('[role=menuitem]')].find(e => e.textContent.trim() === 'Copy link to playlist')");
  click(app, window, "[data-e2e-aim]");

  EXPECT_TRUE(app.wait_until("document.body.innerText.includes('Link copied to clipboard')", 10s));
  std::string copied;
  EXPECT_TRUE(e2e::eventually([&] {
    copied = e2e::output_of("timeout 5 xclip -selection clipboard -o 2>/dev/null");
    return copied != "stale" && !copied.empty();
  })) << copied;
  EXPECT_EQ(copied, service.origin() + "/playlist/" + playlist);
}

TEST(LibraryWindow, ACoverUploadCrossesTheApiSchemeAndTheNewCoverShows) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  e2e::App app;
  sign_in(app);
  auto own = app.value("(async () => { const l = await __QUORVANE_TEST__.endpoints.fetchLibrary();"
                       " const p = l.value.playlists.find(p => p.isOwned && !p.isCollaborative); return [p.id, p.name]; })()");
  const std::string id = own[0], name = own[1];
  load_frame(app, "/playlist/" + id);
  ASSERT_TRUE(app.wait_until("[...document.querySelectorAll('h1')].some(h => h.textContent === " + json(name).dump() + ")", 30s));
  const std::string cover = "document.querySelector('[data-testid=entity-header] img')?.getAttribute('src') ?? ''";
  const std::string before = app.value(cover);

  app.value("(document.querySelector('button[aria-label=" + json("More options for " + name).dump() + "]').click(), true)");
  ASSERT_TRUE(app.wait_until("[...document.querySelectorAll('[role=menuitem]')].some(e => e.textContent.trim() === 'Edit details')"));
  app.value("([...document.querySelectorAll('[role=menuitem]')].find(e => e.textContent.trim() === 'Edit details').click(), true)");
  ASSERT_TRUE(app.wait_until("!!document.querySelector('[data-testid=image-upload-cover]')"));
  service.control_post("/requests/clear");
  // An 800 x 800 PNG drawn in the page, chosen as the file input's file.
  app.value(R"JS((async () => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 800;
    const g = canvas.getContext('2d');
    g.fillStyle = '#2a9d8f'; g.fillRect(0, 0, 800, 800);
    g.fillStyle = '#e76f51'; g.fillRect(200, 200, 400, 400);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const files = new DataTransfer();
    files.items.add(new File([blob], 'cover.png', { type: 'image/png' }));
    const input = document.querySelector('[data-testid=image-upload-cover]');
    input.files = files.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })())JS");
  const std::string save =
      "[...document.querySelectorAll('[role=dialog][aria-label=\"Crop playlist cover\"] button')].find(b => b.textContent.trim() === 'Save')";
  ASSERT_TRUE(app.wait_until("!!(" + save + ") && !(" + save + ").disabled", 20s))
      << app.value("[...document.querySelectorAll('[role=dialog]')].map(d => d.outerHTML.slice(0, 1500))").dump();
  app.value("((" + save + ").click(), true)");

  json posts;
  ASSERT_TRUE(e2e::eventually([&] {
    posts = requests(service, "%5E/api/v1/media/cover$");
    return !posts.empty();
  }, 30s)) << app.value("[...document.querySelectorAll('[role=dialog], [role=alert], [role=status]')].map(d => d.innerText)").dump()
           << requests(service, ".").dump().substr(0, 1500);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["method"], "POST");
  const std::string body = base64_decode(posts[0]["body"]);
  EXPECT_NE(body.find("name=\"file\"; filename=\"upload\""), std::string::npos);
  EXPECT_NE(body.find("\x89PNG"), std::string::npos);
  EXPECT_NE(body.find("name=\"crop\""), std::string::npos);
  EXPECT_NE(body.find("name=\"playlistId\"\r\n\r\n" + id), std::string::npos);
  EXPECT_NE(json(posts[0]["headers"]).value("content-type", "").find("multipart/form-data; boundary="), std::string::npos);

  // The new cover is the uploaded file, shown once the dialog is saved.
  app.value("([...document.querySelectorAll('[role=dialog] button')].find(b => b.textContent.trim() === 'Save')?.click(), true)");
  EXPECT_TRUE(app.wait_until("(" + cover + ").includes('media/files/cover-') && (" + cover + ") !== " + json(before).dump(), 20s))
      << app.value(cover).dump();
  EXPECT_TRUE(app.wait_until("document.querySelector('[data-testid=entity-header] img')?.naturalWidth > 0", 20s));
}

TEST(LibraryWindow, AnAlbumHeaderIsTintedFromItsProxiedPicture) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  e2e::App app;
  sign_in(app);
  const std::string album = app.value("(async () => { const l = await __QUORVANE_TEST__.endpoints.fetchLibrary();"
                                      " const a = l.value.albums.find(a => a.artworkUrl); return a.id.slice(a.id.lastIndexOf(':') + 1); })()");
  service.control_post("/requests/clear");
  load_frame(app, "/album/" + album);
  ASSERT_TRUE(app.wait_until("!!document.querySelector('[data-testid=entity-header]')", 30s));
  // The palette colours the seed gives before the picture is read, and the colour of a failed read.
  const std::string palette = "['#5b3f8f', '#1f5f57', '#7a3b52', '#2f4f7a', '#6b4a2f', '#3f5a2f', '#4a3f75', '#7a5230', '#2f5f6b', "
                              "'#6b3550', '#3f3f46']";
  const std::string tint = "document.querySelector('[data-testid=entity-header]').getAttribute('data-tint')";
  EXPECT_TRUE(app.wait_until("/^#[0-9a-f]{6}$/.test(" + tint + ") && !" + palette + ".includes(" + tint + ")", 20s))
      << app.value(tint).dump();
  // The picture is another origin's than the page's: the canvas read it untainted.
  EXPECT_EQ(app.value("(() => { const img = document.querySelector('[data-testid=entity-header] img');"
                      " return !!img && new URL(img.src).origin !== location.origin; })()"),
            true);
}

// Signed in, quit, and started again while the service resets every connection: the frame paints from
// the start-up cache, and no place that shows the library shows it empty (the account has 60 liked
// songs and 13 playlists): the sidebar keeps its placeholders and says the library will load when the
// service is back, as do the library and Liked Songs pages. Once the service answers, it fills in by
// itself.
TEST(LibraryWindow, AStartWhileTheServiceResetsEveryConnectionShowsNoEmptyLibraryAndFillsInWhenItReturns) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  Profile profile;
  e2e::AppOptions options;
  options.env = profile.env();
  {
    e2e::App app(options);
    sign_in(app);
    ASSERT_TRUE(app.wait_until(kEntries + ".length > 4", 30s));
    ASSERT_TRUE(app.wait_until("(() => { try { return JSON.parse(localStorage.getItem('quorvane:startup-cache:v2'))"
                               ".entries.some(e => e.key[0] === 'home'); } catch (e) { return false; } })()"));
    quit_from_the_tray(app);
  }

  service.control_post("/fail", {{"path", "^/api/"}, {"mode", "reset"}});
  e2e::App app(options);
  ASSERT_TRUE(app.wait_until("location.pathname === '/home' && " + kFramePainted, 30s)) << app.value("location.href").dump();
  const std::string sidebar = "document.querySelector('[data-testid=library-sidebar]')";
  const std::string offline_text = "Your library will load when you're back online.";
  const std::string says_offline = sidebar + "?.innerText.includes(" + json(offline_text).dump() + ")";
  EXPECT_TRUE(app.wait_until(says_offline, 30s)) << app.value(sidebar + "?.innerText").dump();
  // Shown as long as the service resets: the page asks again by itself meanwhile.
  const std::string empty_looking = "(t => /Liked Songs|0 songs|Your library is empty/.test(t))(" + sidebar + ".innerText)";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(app.value(empty_looking), false) << app.value(sidebar + ".innerText").dump();
    EXPECT_EQ(app.value(kEntries + ".length"), 0);
    EXPECT_EQ(app.value("!!document.querySelector('[data-testid=sidebar-placeholder]')"), true);
    std::this_thread::sleep_for(2s);
  }
  EXPECT_EQ(app.value(says_offline), true);

  // The library pages say the same of what they show.
  const std::string main_text = "document.querySelector('main')?.innerText ?? ''";
  for (const auto& [path, words] : std::vector<std::pair<std::string, std::string>>{
           {"/library", offline_text}, {"/liked", "Your liked songs will load when you're back online."}}) {
    // The frame's own link to it, as a user follows it.
    app.value("(document.querySelector('a[href=\"" + path + "\"]').click(), true)");
    EXPECT_TRUE(app.wait_until("location.pathname === '" + path + "' && (" + main_text + ").includes(" + json(words).dump() + ")", 30s))
        << path << ": " << app.value(main_text).dump();
    EXPECT_EQ(app.value("/will appear here/.test(" + main_text + ")"), false) << path;
  }

  // The service answers again: the library fills in by itself.
  service.control_post("/clear");
  EXPECT_TRUE(app.wait_until(kEntries + ".length > 4 && " + sidebar + ".innerText.includes('Playlist • 60 songs')", 90s))
      << app.value(sidebar + ".innerText").dump();
  EXPECT_EQ(app.value(says_offline), false);
  EXPECT_TRUE(app.wait_until("(" + main_text + ").includes('Liked Songs') && !(" + main_text + ").includes(" +
                                 json("Your liked songs will load").dump() + ")",
                             90s))
      << app.value(main_text).dump();
}

}  // namespace
