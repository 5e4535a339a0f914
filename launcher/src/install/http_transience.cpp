/*
 * Sorts a failed transfer by its own stop reason first; curl's failure kind decides only when that
 * reason is None.
 */
#include "install/http_transience.hpp"

namespace quellan {

Transience transience(const Transfer& transfer, const CurlFailure& curl) {
  switch (transfer.stop) {
    case TransferStop::FailureStatus: {
      const long status = transfer.status;
      // A 503 is worth asking again, while a 500 or a 404 is final.
      const bool busy = status == 429 || status == 502 || status == 503 || status == 504;
      return busy ? Transience::Transient : Transience::Permanent;
    }
    case TransferStop::Stalled:
    case TransferStop::TooSlow:
      return Transience::TimedOut;
    case TransferStop::HeadTooLarge:
    case TransferStop::BodyTooLarge:
      return Transience::Permanent;
    case TransferStop::None:
      break;
  }
  switch (curl.kind) {
    case CurlFailureKind::Io:
    case CurlFailureKind::StreamReset:
      return Transience::Transient;
    case CurlFailureKind::TimedOut:
      return Transience::TimedOut;
    // Kinds not named above, including any added later, count as final.
    default:
      return Transience::Permanent;
  }
}

}  // namespace quellan
