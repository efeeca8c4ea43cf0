#pragma once
// The body of every answer: either text the answer owns, or a view of bytes that outlive it
// (a file of a built-in store). Large files are written straight from the store's memory.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace cardilo::server {

class BodyBytes {
 public:
  BodyBytes() = default;
  explicit BodyBytes(std::string text) : owned_(std::move(text)) {}

  // Bytes the answer does not own: they must stay unchanged until the answer is written.
  static BodyBytes View(std::string_view bytes) {
    BodyBytes body;
    body.borrowed_ = true;
    body.view_ = bytes;
    return body;
  }

  BodyBytes& operator=(std::string text) {
    owned_ = std::move(text);
    borrowed_ = false;
    view_ = {};
    return *this;
  }
  BodyBytes& operator=(const char* text) { return *this = std::string(text); }

  std::string_view view() const { return borrowed_ ? view_ : std::string_view(owned_); }
  operator std::string_view() const { return view(); }  // NOLINT
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  std::size_t find(std::string_view text, std::size_t from = 0) const { return view().find(text, from); }
  bool borrowed() const { return borrowed_; }
  void clear() { *this = std::string(); }

  friend bool operator==(const BodyBytes& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const BodyBytes& body) { return out << body.view(); }

 private:
  std::string owned_;
  std::string_view view_;
  bool borrowed_ = false;
};

// Beast body type over BodyBytes: the whole body goes out as one buffer, without a copy.
// Only for answers; requests are read with string_body.
struct BytesBody {
  using value_type = BodyBytes;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : bytes_(body.view()) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      return {{const_buffers_type(bytes_.data(), bytes_.size()), false}};
    }

   private:
    std::string_view bytes_;
  };
};

}  // namespace cardilo::server
