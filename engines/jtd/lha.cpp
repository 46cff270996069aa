#include "jtd/lha.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace kavu::jtd {
namespace {

using core::fail;

// Reads bits most significant first. Past the end it yields zeros (a block's last code may be
// followed by fewer bits than a table lookup asks for) but counts them, so a truncated stream is
// caught instead of decoding silence forever.
class BitReader {
 public:
  explicit BitReader(ByteView data) : data_(data) {}
  std::uint32_t bits(unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  std::uint32_t bit() {
    std::size_t byte = pos_ >> 3;
    unsigned shift = 7 - (pos_ & 7);
    ++pos_;
    if (byte >= data_.size()) return 0;
    return (data_[byte] >> shift) & 1u;
  }
  // More than a few bytes of padding means the data ended early.
  bool overrun() const { return pos_ > data_.size() * 8 + 64; }

 private:
  ByteView data_;
  std::size_t pos_ = 0;
};

// A canonical Huffman code as -lh5- uses it: codes of one length are handed out in symbol
// order, shorter lengths first. A table whose header gives one symbol decodes to it without
// reading bits.
class Huffman {
 public:
  static constexpr unsigned kMaxLen = 16;

  Result<bool> build(const std::vector<std::uint8_t>& lengths) {
    single_ = -1;
    count_.fill(0);
    symbols_.clear();
    for (auto l : lengths) {
      if (l > kMaxLen) return fail("lh5: code length above 16");
      ++count_[l];
    }
    count_[0] = 0;
    // Over-subscribed lengths would give two symbols one code.
    std::int64_t left = 1;
    for (unsigned len = 1; len <= kMaxLen; ++len) {
      left = left * 2 - count_[len];
      if (left < 0) return fail("lh5: over-subscribed code lengths");
    }
    for (unsigned len = 1; len <= kMaxLen; ++len)
      for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) symbols_.push_back(static_cast<std::uint16_t>(s));
    return true;
  }
  void set_single(unsigned symbol) { single_ = static_cast<int>(symbol); }

  Result<unsigned> decode(BitReader& in) const {
    if (single_ >= 0) return static_cast<unsigned>(single_);
    std::int32_t code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxLen; ++len) {
      code |= static_cast<std::int32_t>(in.bit());
      std::int32_t n = count_[len];
      if (code - first < n) return symbols_[static_cast<std::size_t>(index + code - first)];
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return fail("lh5: a code that no symbol has");
  }

 private:
  std::array<std::int32_t, kMaxLen + 1> count_{};
  std::vector<std::uint16_t> symbols_;
  int single_ = -1;
};

constexpr unsigned kNC = 510;  // 256 literals + match lengths 3..256
constexpr unsigned kNT = 19;
constexpr unsigned kTBits = 5;
constexpr unsigned kCBits = 9;
constexpr unsigned kNP = 14;  // -lh5-: 8 KiB window
constexpr unsigned kPBits = 4;

// The code-length tables (the "pt" form): 3-bit lengths, 7 extended by a run of one bits; for
// the table of the c lengths a 2-bit count of zero lengths follows the third entry.
Result<bool> read_pt(BitReader& in, Huffman& table, unsigned nn, unsigned nbit, int special) {
  unsigned n = in.bits(nbit);
  if (n == 0) {
    unsigned c = in.bits(nbit);
    if (c >= nn) return fail("lh5: table value out of range");
    table.set_single(c);
    return true;
  }
  if (n > nn) return fail("lh5: table longer than its alphabet");
  std::vector<std::uint8_t> len(nn, 0);
  unsigned i = 0;
  while (i < n) {
    unsigned c = in.bits(3);
    if (c == 7) {
      while (in.bit()) {
        if (++c > Huffman::kMaxLen) return fail("lh5: code length above 16");
        if (in.overrun()) return fail("lh5: data ends inside a table");
      }
    }
    len[i++] = static_cast<std::uint8_t>(c);
    if (static_cast<int>(i) == special) {
      unsigned zeros = in.bits(2);
      if (i + zeros > n) return fail("lh5: zero run past the table");
      i += zeros;
    }
  }
  return table.build(len);
}

Result<bool> read_c(BitReader& in, Huffman& table, const Huffman& pt) {
  unsigned n = in.bits(kCBits);
  if (n == 0) {
    unsigned c = in.bits(kCBits);
    if (c >= kNC) return fail("lh5: table value out of range");
    table.set_single(c);
    return true;
  }
  if (n > kNC) return fail("lh5: table longer than its alphabet");
  std::vector<std::uint8_t> len(kNC, 0);
  unsigned i = 0;
  while (i < n) {
    KAVU_TRY(unsigned c, pt.decode(in));
    if (in.overrun()) return fail("lh5: data ends inside a table");
    if (c <= 2) {
      unsigned zeros = c == 0 ? 1 : c == 1 ? in.bits(4) + 3 : in.bits(kCBits) + 20;
      if (i + zeros > n) return fail("lh5: zero run past the table");
      i += zeros;
    } else {
      len[i++] = static_cast<std::uint8_t>(c - 2);
    }
  }
  return table.build(len);
}

}  // namespace

std::uint16_t crc16(ByteView data) {
  std::uint16_t crc = 0;
  for (auto b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Result<Bytes> lh5_decode(ByteView packed, std::uint64_t original_size) {
  if (original_size > kMaxUnpacked) return fail("lh5: the unpacked size is too large");
  Bytes out;
  // The header's size is only a claim: a few packed bytes may declare the cap, so the buffer grows
  // with what is really decoded beyond a modest start.
  out.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(original_size, packed.size() * std::uint64_t{8} + 65536)));
  BitReader in(packed);
  Huffman pt, c_table, p_table;
  while (out.size() < original_size) {
    unsigned block = in.bits(16);
    if (block == 0) return fail("lh5: empty block");
    KAVU_TRY(bool ok_t, read_pt(in, pt, kNT, kTBits, 3));
    KAVU_TRY(bool ok_c, read_c(in, c_table, pt));
    KAVU_TRY(bool ok_p, read_pt(in, p_table, kNP, kPBits, -1));
    (void)ok_t, (void)ok_c, (void)ok_p;
    for (unsigned k = 0; k < block && out.size() < original_size; ++k) {
      if (in.overrun()) return fail("lh5: the data ends early");
      KAVU_TRY(unsigned c, c_table.decode(in));
      if (c < 256) {
        out.push_back(static_cast<std::uint8_t>(c));
        continue;
      }
      std::size_t length = c - 256 + 3;
      KAVU_TRY(unsigned p, p_table.decode(in));
      std::size_t offset = p <= 1 ? p : (std::size_t{1} << (p - 1)) + in.bits(p - 1);
      std::size_t distance = offset + 1;
      for (std::size_t j = 0; j < length && out.size() < original_size; ++j) {
        // The window starts filled with spaces, as the LHA tools initialise it.
        out.push_back(distance > out.size() ? std::uint8_t{0x20} : out[out.size() - distance]);
      }
    }
    if (in.overrun()) return fail("lh5: the data ends early");
  }
  return out;
}

bool looks_like_lha(ByteView d) {
  return d.size() >= 22 && d[2] == '-' && d[3] == 'l' && d[6] == '-' && d[20] <= 2;
}

Result<LhaMember> read_lha_member(ByteView d) {
  if (!looks_like_lha(d)) return fail("not an LHA archive");
  LhaMember m;
  m.method.assign(reinterpret_cast<const char*>(d.data() + 2), 5);
  std::uint64_t packed = core::load_u32(d, 7);
  m.original_size = core::load_u32(d, 11);
  unsigned level = d[20];
  std::size_t data_start = 0;
  std::size_t ext_at = 0;
  if (level <= 1) {
    std::size_t header = std::size_t{d[0]} + 2;
    if (header < 24 || header > d.size()) return fail("LHA: the header runs past the file");
    std::size_t name_len = d[21];
    if (22 + name_len + 2 > header) return fail("LHA: the name runs past the header");
    m.name.assign(reinterpret_cast<const char*>(d.data() + 22), name_len);
    m.has_crc = true;
    m.crc = core::load_u16(d, 22 + name_len);
    data_start = header;
    if (level == 1) {
      if (header < 22 + name_len + 5) return fail("LHA: level-1 header too short");
      ext_at = header - 2;
    }
  } else {
    std::size_t header = core::load_u16(d, 0);
    if (header < 26 || header > d.size()) return fail("LHA: the header runs past the file");
    m.has_crc = true;
    m.crc = core::load_u16(d, 21);
    data_start = header;
    ext_at = 24;
  }
  // Extended headers: a size (counting itself at the end of the previous one), a type, data.
  if (ext_at) {
    std::size_t at = ext_at;
    std::size_t ext_total = 0;
    for (int guard = 0; guard < 256; ++guard) {
      if (at + 2 > d.size()) return fail("LHA: extended header past the file");
      std::size_t size = core::load_u16(d, at);
      if (size == 0) break;
      std::size_t start = level == 1 ? data_start + ext_total : at + 2;
      if (size < 3 || start + size > d.size()) return fail("LHA: extended header past the file");
      if (d[start] == 0x01)
        m.name.assign(reinterpret_cast<const char*>(d.data() + start + 1), size - 3);
      ext_total += size;
      at = start + size - 2;
      if (level == 2 && at + 2 > data_start) return fail("LHA: extended headers past the header");
    }
    if (level == 1) {
      if (ext_total > packed) return fail("LHA: extended headers larger than the member");
      data_start += ext_total;
      packed -= ext_total;
    }
  }
  if (data_start > d.size() || packed > d.size() - data_start)
    return fail("LHA: the member runs past the file");
  m.data = d.subspan(data_start, static_cast<std::size_t>(packed));
  return m;
}

Result<Bytes> unpack_lha(ByteView data) {
  KAVU_TRY(LhaMember m, read_lha_member(data));
  Bytes out;
  if (m.method == "-lh0-") {
    if (m.data.size() != m.original_size) return fail("LHA: stored member size differs");
    out.assign(m.data.begin(), m.data.end());
  } else if (m.method == "-lh5-") {
    KAVU_TRY(out, lh5_decode(m.data, m.original_size));
  } else {
    return fail("LHA: compression method " + m.method + " is not supported");
  }
  if (m.has_crc && crc16(out) != m.crc) return fail("LHA: CRC mismatch");
  return out;
}

}  // namespace kavu::jtd
