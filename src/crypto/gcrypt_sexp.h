// Owned libgcrypt handles for the two sides of signed releases.
#pragma once

#include <gcrypt.h>

#include <memory>
#include <type_traits>

struct SexpRelease {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpRelease>;

struct DigestClose {
    void operator()(gcry_md_hd_t digest) const { gcry_md_close(digest); }
};
using DigestHandle = std::unique_ptr<std::remove_pointer_t<gcry_md_hd_t>, DigestClose>;
