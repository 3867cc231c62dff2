/*
 * Works in two steps: read_toast_xml turns the XML into a ToastContent or a prefixed error, and
 * present_toast passes the content on to the notifier. The notifier answers through callbacks, so
 * present_toast blocks on a future twice, first for availability and then for the outcome of
 * showing. Unique pointers free the parser context and the document on every return, and the
 * helpers copy libxml2's strings before freeing them.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/toast_presenter.h"

namespace velmor {
namespace {

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using Ctxt = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

bool named(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name);
}

// A missing attribute gives nothing, while one that is present but empty gives an empty string.
std::optional<std::string> attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  if (!value) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The text of nested elements is included, joined in document order.
std::string content(const xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Looks at direct children only. A null node gives null, so lookups can be chained without a check
// in between.
const xmlNode* child(const xmlNode* node, const char* name) {
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (named(c, name)) return c;
  }
  return nullptr;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// "file:///" and the path with forward slashes; an absolute path keeps its
// leading "/" after the three of the scheme.
std::optional<std::string> local_path(const std::string& src) {
  constexpr std::string_view kPrefix = "file:///";
  if (!src.starts_with(kPrefix)) return std::nullopt;
  std::string path = src.substr(kPrefix.size());
  if (path.empty()) return std::nullopt;
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

}  // namespace

ParsedToast read_toast_xml(std::string_view xml) {
  Ctxt ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
  if (!ctxt) return {std::nullopt, "XmlDocument: the XML parser could not be created"};
  // No network, no entity expansion, no DTD loading: the text is data only.
  Doc doc(xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), "toast.xml", "UTF-8",
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
          &xmlFreeDoc);
  if (!doc) {
    // The error belongs to the parser context, so its message is copied while the context is
    // alive. The trimming removes the line break libxml2 puts at the end.
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    return {std::nullopt, "LoadXml: " + (error && error->message ? trimmed(error->message) : std::string("not XML"))};
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!named(root, "toast")) return {std::nullopt, "toast: the document is not a toast"};
  const xmlNode* binding = child(child(root, "visual"), "binding");
  if (!binding) return {std::nullopt, "toast: the toast has no visual binding"};
  ToastContent toast;
  int texts = 0;
  for (const xmlNode* c = binding->children; c; c = c->next) {
    // The first text becomes the title and each later one replaces the body.
    if (named(c, "text")) {
      (texts == 0 ? toast.title : toast.body) = content(c);
      ++texts;
    } else if (named(c, "image") && attribute(c, "placement") == "appLogoOverride") {
      if (auto src = attribute(c, "src")) toast.image_path = local_path(*src);
    }
  }
  if (texts == 0) return {std::nullopt, "toast: the toast has no text"};
  // A missing activationType compares unequal, so the link is then left out.
  if (attribute(root, "activationType") == "protocol") toast.launch = attribute(root, "launch");
  return {std::move(toast), {}};
}

std::optional<std::string> present_toast(Notifier& notifier, std::string_view xml, std::string_view app_id,
                                         std::function<void(std::string)> on_launch) {
  ParsedToast parsed = read_toast_xml(xml);
  if (!parsed.toast) return parsed.error;
  ToastContent& toast = *parsed.toast;

  // The notifier: the desktop's notification service must answer.
  auto available = std::make_shared<std::promise<bool>>();
  auto is_available = available->get_future();
  notifier.available([available](bool ok) { available->set_value(ok); });
  if (!is_available.get()) {
    return "notifier: there is no notification service for " + std::string(app_id) + " on the session bus";
  }

  NotificationRequest request;
  request.title = toast.title;
  request.body = toast.body;
  request.icon = toast.image_path;
  request.plain_body = true;
  // The handler owns copies of the link and the callback, since the user may activate the
  // notification after this function has returned.
  if (toast.launch && on_launch) {
    request.on_activate = [link = *toast.launch, on_launch] { on_launch(link); };
  }
  auto shown = std::make_shared<std::promise<std::optional<std::string>>>();
  auto is_shown = shown->get_future();
  notifier.notify(request, [shown](std::optional<std::string> error) { shown->set_value(std::move(error)); });
  if (auto error = is_shown.get()) return "show: " + *error;
  return std::nullopt;
}

}  // namespace velmor
