#!/usr/bin/perl
# Finds the hits in a recording and measures them against a grid.
# Usage: onsets.pl RAW RATE PERIOD_MS
#   RAW: 16-bit little-endian mono; an onset is the first sample above the
#   threshold after at least 30 ms below it, placed between samples by
#   linear interpolation.
# Prints one line "key value" per figure: hits, steps, missing, doubled,
# tempo_error_pct (the fitted interval against the period, + is slow),
# dev_p50_ms, dev_p99_ms, dev_max_ms (each onset against the grid of the
# period laid at the best offset), then "onsets_ms" with every onset.
use strict;
use warnings;

my ($path, $rate, $period) = @ARGV;
die "usage: onsets.pl RAW RATE PERIOD_MS\n" unless defined $period;
open(my $f, "<:raw", $path) or die "cannot read $path: $!\n";
my $raw = do { local $/; <$f> };
close $f;
my @s = unpack("s<*", $raw);

my $peak = 0;
for (@s) { my $a = abs($_); $peak = $a if $a > $peak; }
my $thr = $peak * 0.2;
$thr = 1000 if $thr < 1000;
my $quietNeed = int($rate * 0.030);
my ($quiet, @on) = ($quietNeed);
for my $i (0 .. $#s) {
    my $a = abs($s[$i]);
    if ($a > $thr) {
        if ($quiet >= $quietNeed) {
            my $b = $i > 0 ? abs($s[$i - 1]) : 0;
            my $frac = $a > $b ? ($thr - $b) / ($a - $b) : 0;
            push @on, ($i - 1 + $frac) * 1000.0 / $rate;
        }
        $quiet = 0;
    } else {
        $quiet++;
    }
}

my %fig = (hits => scalar @on);
if (@on >= 3) {
    my @k = map { int(($_ - $on[0]) / $period + 0.5) } @on;
    my %seen;
    $fig{doubled} = grep { $seen{$_}++ } @k;
    $fig{steps} = $k[-1] + 1;
    $fig{missing} = $fig{steps} - keys %seen;
    # Least squares: onset = a + b k.
    my ($n, $sk, $so, $skk, $sko) = (scalar @on, 0, 0, 0, 0);
    for my $i (0 .. $#on) {
        $sk += $k[$i]; $so += $on[$i]; $skk += $k[$i] ** 2; $sko += $k[$i] * $on[$i];
    }
    my $slope = ($n * $sko - $sk * $so) / ($n * $skk - $sk ** 2);
    $fig{tempo_error_pct} = sprintf("%+.4f", ($slope - $period) / $period * 100);
    my @res = sort { $a <=> $b } map { $on[$_] - $k[$_] * $period } 0 .. $#on;
    my $mid = $res[int(@res / 2)];
    my @dev = sort { $a <=> $b } map { abs($on[$_] - $k[$_] * $period - $mid) } 0 .. $#on;
    my $pick = sub { $dev[int($_[0] * (@dev - 1) + 0.999999)] };
    $fig{dev_p50_ms} = sprintf("%.3f", $pick->(0.50));
    $fig{dev_p99_ms} = sprintf("%.3f", $pick->(0.99));
    $fig{dev_max_ms} = sprintf("%.3f", $dev[-1]);
}
for my $key (qw(hits steps missing doubled tempo_error_pct dev_p50_ms dev_p99_ms dev_max_ms)) {
    print "$key ", (defined $fig{$key} ? $fig{$key} : "-"), "\n";
}
print "onsets_ms ", join(" ", map { sprintf("%.3f", $_) } @on), "\n";
