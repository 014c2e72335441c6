// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

/* The two determinants of a matrix whose exact value does not fit in 32
 * bits: cc detcalc_example.c $(pkg-config --cflags --libs detcalc) */
#include <detcalc/detcalc.h>
#include <stdio.h>

int main(void) {
  /* diag(65536, 65536, 3) as 3 rows in a block of 4 values each: the
   * fourth value of each row is padding, skipped through row_stride. */
  const int32_t a[3][4] = {{65536, 0, 0, -1}, {0, 65536, 0, -1}, {0, 0, 3, -1}};
  char* exact = NULL;
  int status;

  printf("detcalc %s\n", detcalc_version());
  printf("det32: %d\n", (int)detcalc_det32(&a[0][0], 3, 4));
  status = detcalc_det_exact(&a[0][0], 3, 4, &exact);
  if (status != DETCALC_OK) {
    fprintf(stderr, "detcalc_det_exact: %s\n", detcalc_strerror(status));
    return 1;
  }
  printf("exact: %s\n", exact);
  detcalc_free(exact);
  return 0;
}
