#include "auth/token_store.h"

#include <libsecret/secret.h>

#include <atomic>
#include <memory>

#include "auth/file_vault.h"
#include "base/log.h"
#include "config/identity.h"

namespace auth {
namespace {
constexpr const char* kTarget = "auth::token_store";

std::atomic<bool> g_unlock_refused{false};

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, GErrorFree>;

struct HashFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashFree>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
using Service = std::unique_ptr<SecretService, ObjectUnref>;

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// The items found by a search, released together.
class Items {
 public:
  explicit Items(GList* list) : list_(list) {}
  ~Items() { g_list_free_full(list_, g_object_unref); }
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;
  GList* list() const { return list_; }

 private:
  GList* list_;
};

std::string describe(const GError* e) { return e && e->message ? e->message : "unknown error"; }

// The lookup attributes: exactly these three, so items stored by earlier versions are found too.
Attributes lookup_attributes(const std::string& account) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(t, g_strdup("service"), g_strdup(config::kIdentifier));
  g_hash_table_insert(t, g_strdup("username"), g_strdup(account.c_str()));
  g_hash_table_insert(t, g_strdup("target"), g_strdup(kSecretTarget));
  return Attributes(t);
}

Service open_service(std::string& error) {
  GError* raw = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  Error e(raw);
  if (!s) {
    error = describe(e.get());
    return nullptr;
  }
  return Service(s);
}

// Every item of the account, in every collection; locked ones are unlocked first when `unlock`.
std::optional<Items> search(SecretService* service, const std::string& account, int flags, std::string& error) {
  auto attrs = lookup_attributes(account);
  GError* raw = nullptr;
  GList* found = secret_service_search_sync(service, nullptr, attrs.get(),
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), nullptr, &raw);
  Error e(raw);
  if (e) {
    g_list_free_full(found, g_object_unref);
    error = describe(e.get());
    return std::nullopt;
  }
  return std::optional<Items>(std::in_place, found);
}

std::optional<std::string> secret_read(const std::string& account) {
  std::string error;
  auto service = open_service(error);
  if (!service) return std::nullopt;
  auto items = search(service.get(), account, SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS, error);
  if (!items) return std::nullopt;
  bool locked = false;
  for (GList* l = items->list(); l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    g_unlock_refused = false;
    Value value(secret_item_get_secret(item));
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (!bytes || !g_utf8_validate_len(bytes, length, nullptr)) continue;
    return std::string(bytes, length);
  }
  // The item is there but stayed locked: the unlock prompt was dismissed.
  if (locked) g_unlock_refused = true;
  return std::nullopt;
}

bool delete_items(SecretService* service, const std::string& account) {
  std::string error;
  auto items = search(service, account, SECRET_SEARCH_UNLOCK, error);
  if (!items) return false;
  bool all = true;
  for (GList* l = items->list(); l; l = l->next) {
    GError* raw = nullptr;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &raw)) all = false;
    Error e(raw);
  }
  return all;
}

// Writes the token as the account's secret: into the existing item when there is one (further
// duplicates are removed so they cannot shadow it), else into a new item of the default collection.
bool secret_write(SecretService* service, const std::string& account, const std::string& token, std::string& error) {
  Value value(secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain"));
  auto items = search(service, account, SECRET_SEARCH_UNLOCK, error);
  if (!items) return false;
  if (GList* first = items->list()) {
    GError* raw = nullptr;
    if (!secret_item_set_secret_sync(static_cast<SecretItem*>(first->data), value.get(), nullptr, &raw)) {
      Error e(raw);
      error = describe(e.get());
      return false;
    }
    for (GList* l = first->next; l; l = l->next) {
      GError* ignored = nullptr;
      secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &ignored);
      Error e(ignored);
    }
    return true;
  }
  auto attrs = lookup_attributes(account);
  g_hash_table_insert(attrs.get(), g_strdup("application"), g_strdup(kSecretApplication));
  std::string label = account + "@" + config::kIdentifier + ":" + kSecretTarget + " (" + config::kPackageName + " " +
                      config::kVersion + ")";
  GError* raw = nullptr;
  // No schema: the item carries exactly its four attributes.
  if (!secret_service_store_sync(service, nullptr, attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                 nullptr, &raw)) {
    Error e(raw);
    error = describe(e.get());
    return false;
  }
  return true;
}

std::optional<AuthError> store(const std::string& account, const std::string& token) {
  std::string failure;
  std::string error;
  auto service = open_service(error);
  if (!service) {
    failure = "Credential store unavailable: " + error;
  } else if (secret_write(service.get(), account, token, error)) {
    g_unlock_refused = false;
    if (auto file = file_vault::path(account)) file_vault::remove_at(*file);
    return std::nullopt;
  } else {
    failure = "Could not save your session: " + error;
    // The token goes to the vault now; an older item must not win the next read.
    delete_items(service.get(), account);
  }
  QLOG_WARN(kTarget, "the Secret Service could not keep the session; using the file vault");
  auto file = file_vault::path(account);
  if (file && file_vault::write_at(*file, token)) return std::nullopt;
  return AuthError::message(failure);
}

std::optional<std::string> read(const std::string& account) {
  if (auto token = secret_read(account)) return token;
  auto file = file_vault::path(account);
  if (!file) return std::nullopt;
  return file_vault::read_at(*file);
}

void clear(const std::string& account) {
  std::string error;
  if (auto service = open_service(error)) delete_items(service.get(), account);
  if (auto file = file_vault::path(account)) file_vault::remove_at(*file);
}

}  // namespace

bool unlock_refused() { return g_unlock_refused; }

TokenStore system_token_store(std::string account) {
  return TokenStore{
      [account] { return read(account); },
      [account](const std::string& token) { return store(account, token); },
      [account] { clear(account); },
  };
}

}  // namespace auth
