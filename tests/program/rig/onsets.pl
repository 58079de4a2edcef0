#!/usr/bin/perl
# Finds the hits of a groove in a recording and measures them against the
# grid of its steps.
# Usage: onsets.pl RAW RATE PERIOD_MS [GROOVE]
#   RAW: 16-bit little-endian mono at RATE. GROOVE names what sounds on each
#   step of the loop, comma-separated ("KH,H,SH,H"): steps with the same name
#   sound the same. Without it every step sounds alike. Every step must sound.
# Each hit is found where the high-passed level rises out of what rang
# before, then placed to a fraction of a sample by cross-correlation with
# the mean of the hits of its kind (so the shape of a sound cannot move its
# own onset, and a hit cut by a gap does not shape the template). The grid is fitted by least squares, each
# kind of step with its own offset (reported, relative to the first kind).
# Prints one line "key value" per figure: hits, steps, missing, doubled,
# tempo_error_pct (the fitted interval against the period, + is slow),
# dev_p50_ms, dev_p99_ms, dev_max_ms (each hit against the grid),
# first_second_max_ms and first_second_offset_ms (the hits within a second
# of the first: the largest deviation and the mean signed one),
# kind_offsets_ms, runs, cut_hits, run_dev_max_ms and run_dev_third_ms (runs
# of hits on one grid, as an underrun splits them; hits in runs too short to
# count; the largest and the third largest deviation within a run), then
# "onsets_ms" with every onset.
use strict;
use warnings;

my ($path, $rate, $period, $groove) = @ARGV;
die "usage: onsets.pl RAW RATE PERIOD_MS [GROOVE]\n" unless defined $period;
my @kinds = defined $groove && length $groove ? split(/,/, $groove) : ('x');
open(my $f, "<:raw", $path) or die "cannot read $path: $!\n";
my $raw = do { local $/; <$f> };
close $f;
my @s = unpack("s<*", $raw);
my $ms = $rate / 1000.0;

# High-passed level: the first difference, its largest magnitude over the
# last millisecond.
my $win = int($ms + 0.5);
my @hp = (0);
push @hp, abs($s[$_] - $s[$_ - 1]) for 1 .. $#s;
my $peak = 0;
for (@hp) { $peak = $_ if $_ > $peak; }
my $thr = $peak * 0.08;
$thr = 200 if $thr < 200;

# A rise: the level passes the threshold where over the 8 ms before it stayed
# below a quarter of it... or below a quarter of what comes in the next ms.
my $back = int(8 * $ms);
my $refractory = int($period * $ms / 2);
my @coarse;
my $last = -$refractory;
my @lvl = (0) x @hp;
{
    # Running maximum over the last millisecond, kept simply: good enough
    # for the sizes here.
    my @dq;
    for my $i (0 .. $#hp) {
        pop @dq while @dq && $hp[$dq[-1]] <= $hp[$i];
        push @dq, $i;
        shift @dq while $dq[0] <= $i - $win;
        $lvl[$i] = $hp[$dq[0]];
    }
}
for my $i ($back .. $#lvl) {
    next if $lvl[$i] <= $thr || $i - $last < $refractory;
    next if $lvl[$i - $back] > $thr / 4 && $lvl[$i - $back] > $lvl[$i] / 4;
    # The onset: the first sample of this millisecond above a tenth of its level.
    my $j = $i;
    my $need = $lvl[$i] / 10;
    $j-- while $j > $i - $win && $hp[$j - 1] > $need;
    push @coarse, $j;
    $last = $i;
}

my %fig = (hits => scalar @coarse);
my @on;
if (@coarse >= 3) {
    my $per = $period * $ms;
    my @k = map { int(($_ - $coarse[0]) / $per + 0.5) } @coarse;
    my %seen;
    $fig{doubled} = grep { $seen{$_}++ } @k;
    $fig{steps} = $k[-1] + 1;
    $fig{missing} = $fig{steps} - keys %seen;

    # Cross-correlation with a hit of the same kind from the middle of the
    # take, over 6 ms from 1 ms before the onset, within 2 ms of it.
    my (%members);
    push @{$members{$kinds[$k[$_] % @kinds]}}, $_ for 0 .. $#coarse;
    my ($pre, $len) = (int($ms), int(6 * $ms));
    my @refined = @coarse;
    my %kindOf;
    for my $kind (keys %members) {
        my @m = grep { $coarse[$_] - $pre - 2 * $ms >= 0 && $coarse[$_] + $len + 2 * $ms < @s } @{$members{$kind}};
        $kindOf{$_} = $kind for @{$members{$kind}};
        # Twice: the template is the mean of the kind's hits where they stand
        # (so no single hit, cut by a gap, shapes it), and each hit is placed
        # by its best match with it, first within 2 ms, then within 0.5 ms.
        for my $reach (int(2 * $ms), int($ms / 2)) {
            my @tpl = (0) x $len;
            for my $i (@m) {
                my $b = int($refined[$i] + 0.5) - $pre;
                $tpl[$_] += $s[$b + $_] / @m for 0 .. $len - 1;
            }
            for my $i (@m) {
                my $c0 = int($refined[$i] + 0.5) - $pre;
                my @score;
                for my $d (-$reach .. $reach) {
                    my $b = $c0 + $d;
                    my $sum = 0;
                    $sum += $tpl[$_] * $s[$b + $_] for 0 .. $len - 1;
                    push @score, $sum;
                }
                my $best = 0;
                for (1 .. $#score) { $best = $_ if $score[$_] > $score[$best]; }
                my $frac = 0;
                if ($best > 0 && $best < $#score) {
                    my ($a, $b, $c) = @score[$best - 1 .. $best + 1];
                    my $den = $a - 2 * $b + $c;
                    $frac = 0.5 * ($a - $c) / $den if $den < 0;
                }
                # Its sound lies d samples from where the template's would.
                $refined[$i] = $c0 + $pre + ($best - $reach + $frac);
            }
        }
    }
    @on = map { $_ * 1000.0 / $rate } @refined;

    # Fit onset = b k + c(kind): b pooled over the kinds, c by median.
    my ($sxy, $sxx) = (0, 0);
    my %mean;
    for my $kind (keys %members) {
        my @m = @{$members{$kind}};
        my ($mk, $mo) = (0, 0);
        $mk += $k[$_] for @m; $mo += $on[$_] for @m;
        $mk /= @m; $mo /= @m;
        for (@m) { $sxy += ($k[$_] - $mk) * ($on[$_] - $mo); $sxx += ($k[$_] - $mk) ** 2; }
    }
    my $slope = $sxx > 0 ? $sxy / $sxx : $period;
    $fig{tempo_error_pct} = sprintf("%+.4f", ($slope - $period) / $period * 100);
    my (%offset, @res);
    for my $kind (keys %members) {
        my @r = sort { $a <=> $b } map { $on[$_] - $k[$_] * $slope } @{$members{$kind}};
        $offset{$kind} = $r[int(@r / 2)];
    }
    @res = map { $on[$_] - $k[$_] * $slope - $offset{$kindOf{$_}} } 0 .. $#on;
    my @dev = sort { $a <=> $b } map { abs } @res;
    my $pick = sub { $dev[int($_[0] * (@dev - 1) + 0.999999)] };
    $fig{dev_p50_ms} = sprintf("%.3f", $pick->(0.50));
    $fig{dev_p99_ms} = sprintf("%.3f", $pick->(0.99));
    $fig{dev_max_ms} = sprintf("%.3f", $dev[-1]);
    my ($n1, $sum1, $max1) = (0, 0, 0);
    for my $i (0 .. $#on) {
        next if $on[$i] - $on[0] >= 1000;
        $n1++;
        $sum1 += $res[$i];
        $max1 = abs($res[$i]) if abs($res[$i]) > $max1;
    }
    $fig{first_second_max_ms} = sprintf("%.3f", $max1);
    $fig{first_second_offset_ms} = sprintf("%+.3f", $n1 ? $sum1 / $n1 : 0);
    # Runs of hits on one grid of the nominal period: a new run starts where
    # the hits move off the last run's place by more than 0.5 ms (an underrun
    # shifts what follows). Within runs of three or more, the largest
    # deviation from the run's own place; shorter runs are hits cut by the
    # gap itself.
    # Each kind's offset against the nearest hit of the first hit's kind, so
    # a shift far off does not enter it.
    my @raw = map { $on[$_] - $k[$_] * $period } 0 .. $#on;
    my $base = $kindOf{0};
    my @baseAt = grep { $kindOf{$_} eq $base } 0 .. $#on;
    my %diffs;
    for my $i (0 .. $#on) {
        my ($j) = sort { abs($a - $i) <=> abs($b - $i) } @baseAt;
        push @{$diffs{$kindOf{$i}}}, $raw[$i] - $raw[$j];
    }
    my %nominal;
    for my $kind (keys %diffs) {
        my @d = sort { $a <=> $b } @{$diffs{$kind}};
        $nominal{$kind} = $d[int(@d / 2)];
    }
    my @nres = map { $raw[$_] - $nominal{$kindOf{$_}} } 0 .. $#on;
    my @runs = ([0]);
    for my $i (1 .. $#nres) {
        my @cur = sort { $a <=> $b } map { $nres[$_] } @{$runs[-1]};
        my $mid = $cur[int(@cur / 2)];
        if (abs($nres[$i] - $mid) > 0.5) { push @runs, [$i]; } else { push @{$runs[-1]}, $i; }
    }
    my ($inRun, $short, $late, @runDev) = (0, 0, 0);
    for my $run (@runs) {
        if (@$run < 3) { $short += @$run; next; }
        my @r = sort { $a <=> $b } map { $nres[$_] } @$run;
        my $mid = $r[int(@r / 2)];
        push @runDev, map { abs($_ - $mid) } @r;
    }
    @runDev = sort { $a <=> $b } @runDev;
    $inRun = $runDev[-1] if @runDev;
    # The largest deviation but for the two worst: hits whose ticks came
    # after their frames had gone out, as a stopped program's do.
    $fig{run_dev_third_ms} = sprintf("%.3f", @runDev > 2 ? $runDev[-3] : 0);
    $fig{runs} = scalar grep { @$_ >= 3 } @runs;
    $fig{cut_hits} = $short;
    $fig{run_dev_max_ms} = sprintf("%.3f", $inRun);
    my $first = $kindOf{0};
    $fig{kind_offsets_ms} = join(",", map { "$_:" . sprintf("%+.3f", $offset{$_} - $offset{$first}) }
                                       sort keys %offset);
}
for my $key (qw(hits steps missing doubled tempo_error_pct dev_p50_ms dev_p99_ms dev_max_ms
                first_second_max_ms first_second_offset_ms kind_offsets_ms runs cut_hits run_dev_max_ms run_dev_third_ms)) {
    print "$key ", (defined $fig{$key} ? $fig{$key} : "-"), "\n";
}
print "onsets_ms ", join(" ", map { sprintf("%.3f", $_) } (@on ? @on : map { $_ * 1000.0 / $rate } @coarse)), "\n";
