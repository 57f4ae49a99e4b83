/*
 * Has libqrencode build the symbol, then copies its modules out, so the result owns its memory.
 */
#include "platform/web/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace kv {

std::optional<QrSymbol> EncodeQr(std::string_view text) {
  const std::string data(text);
  // The length is explicit, so zero bytes in the text are encoded too.
  const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M),
      QRcode_free);
  if (!code) return std::nullopt;
  QrSymbol symbol;
  symbol.size = code->width;
  // A width of 21 gives 441 modules.
  symbol.modules.resize(static_cast<std::size_t>(code->width) * code->width);
  // The lowest bit of each module's byte tells dark from light.
  for (std::size_t i = 0; i < symbol.modules.size(); ++i) symbol.modules[i] = code->data[i] & 1;
  return symbol;
}

}  // namespace kv
