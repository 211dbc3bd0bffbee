// The stored ciphertexts: hex envelopes under the text pass phrase, generated when the product
// is built and turned into plain text with DecryptText at the moment of use.
#pragma once

extern const char StoredPayloadPassPhrase[];
extern const char StoredArchivePassword[];
extern const char StoredCompletionMessage[];
extern const char StoredFailureMessage[];
extern const char StoredUnpackFailureMessage[];

// The text pass phrase, a build setting.
extern const char TextPassPhrase[];
