#include "webkit/tune.h"

#include "base/runtime.h"

namespace webkit {

void tune(WebKitWebView* view) {
  if (!view) return;
  g_object_ref(view);
  rt::post_main([view] {
    if (WebKitWebContext* context = webkit_web_view_get_context(view)) {
      webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    }
    if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
      webkit_settings_set_enable_page_cache(settings, FALSE);
    }
    g_object_unref(view);
  });
}

}  // namespace webkit
