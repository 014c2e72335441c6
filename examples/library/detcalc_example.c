// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

/* The two determinants of a matrix whose exact value does not fit in 32
 * bits, then exact determinants of 64-bit entries and of entries of any
 * size: cc detcalc_example.c $(pkg-config --cflags --libs detcalc) */
#include <detcalc/detcalc.h>
#include <stdio.h>

/* Prints an exact value and releases it, or says why there is none. */
static int print_exact(const char* label, const char* call, int status, char* exact) {
  if (status != DETCALC_OK) {
    fprintf(stderr, "%s: %s %s\n", call, detcalc_strerror(status), detcalc_error_detail());
    return 1;
  }
  printf("%s: %s\n", label, exact);
  detcalc_free(exact);
  return 0;
}

int main(void) {
  /* diag(65536, 65536, 3) as 3 rows in a block of 4 values each: the
   * fourth value of each row is padding, skipped through row_stride. */
  const int32_t a[3][4] = {{65536, 0, 0, -1}, {0, 65536, 0, -1}, {0, 0, 3, -1}};
  char* exact = NULL;
  int status;

  printf("detcalc %s\n", detcalc_version());
  printf("det32: %d\n", (int)detcalc_det32(&a[0][0], 3, 4));
  status = detcalc_det_exact(&a[0][0], 3, 4, &exact);
  if (print_exact("exact", "detcalc_det_exact", status, exact) != 0) return 1;

  {
    /* 64-bit entries: [[2^40, 1], [1, 1]]. */
    const int64_t b[4] = {INT64_C(1) << 40, 1, 1, 1};
    status = detcalc_det_exact64(b, 2, 2, NULL, &exact);
    if (print_exact("exact64", "detcalc_det_exact64", status, exact) != 0) return 1;
  }
  {
    /* Entries of any size, as sign and 32-bit limbs, low first:
     * [[2^70, 1], [-1, 1]], where 2^70 = 64 * 2^64 is the limbs 0, 0, 64. */
    static const uint32_t two70[3] = {0, 0, 64}, one[1] = {1};
    const detcalc_integer c[4] = {{1, 3, two70}, {1, 1, one}, {-1, 1, one}, {1, 1, one}};
    status = detcalc_det_exact_big(c, 2, 2, NULL, &exact);
    if (print_exact("exact big", "detcalc_det_exact_big", status, exact) != 0) return 1;
  }
  return 0;
}
