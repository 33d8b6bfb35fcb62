// "/user/:handle": a user's public profile with the follow button, their top
// tracks, top artists and playlists.

import { useState, type CSSProperties, type ReactNode } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useParams } from "react-router";
import { BadgeCheck, Loader2, User } from "lucide-react";
import type { Profile } from "../../api/account-contracts";
import { toTracks } from "../../api/contracts";
import { entityPath } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { EntityCard, EntityTrackList, tintTriple } from "../collection";
import { profileQuery } from "../../query/queries";
import { changeOptions, failureReason } from "../../query/change";
import { followUserChange } from "./actions";
import { Avatar } from "./Avatar";
import { compactCount, followErrorText, followLabel, profileTint } from "./profile";
import { useScreenTitle } from "../../components/screen-title";

export interface FollowButtonProps {
  targetUserId: string;
  name: string;
  initialIsFollowing: boolean;
}

export function FollowButton({ targetUserId, name, initialIsFollowing }: FollowButtonProps) {
  // The relation as last answered: by the profile (again after a follow settles it), or by a follow.
  const [known, setKnown] = useState({ profile: initialIsFollowing, isFollowing: initialIsFollowing });
  if (known.profile !== initialIsFollowing) setKnown({ profile: initialIsFollowing, isFollowing: initialIsFollowing });
  const [asked, setAsked] = useState(initialIsFollowing);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const follow = useMutation(changeOptions(followUserChange, useQueryClient()));
  const busy = follow.isPending;
  // The change shows at once; a refusal shows the relation as it was.
  const isFollowing = busy ? asked : known.isFollowing;
  const message = follow.isError ? followErrorText(failureReason(follow.error)) : null;

  const press = () => {
    if (busy) return;
    setAsked(!isFollowing);
    follow.mutate(
      { targetUserId },
      { onSuccess: (answer) => setKnown((current) => ({ ...current, isFollowing: answer.isFollowing })) },
    );
  };

  return (
    <div className="flex flex-col gap-2">
      <button
        type="button"
        // The name starts with the shown word ("Unfollow" once hovered or focused).
        aria-label={`${followLabel(isFollowing, hovered || focused)} ${name}`}
        aria-busy={busy}
        onClick={press}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        className={`flex w-fit items-center gap-2 rounded-full px-5 py-1.5 text-sm font-bold ${
          isFollowing
            ? "border border-ink/40 hover:border-ink"
            : "bg-ink text-paper hover:scale-[1.03]"
        }`}
      >
        {busy && <Loader2 aria-hidden className="size-4 animate-spin" />}
        {followLabel(isFollowing, hovered || focused)}
      </button>
      {message !== null && (
        <p role="alert" className="text-sm text-danger">
          {message}
        </p>
      )}
    </div>
  );
}

function ProfileHeader({ profile }: { profile: Profile }) {
  const [bannerFailed, setBannerFailed] = useState<string | null>(null);
  const tint = profileTint(profile.accentColor, profile.handle);
  const banner = profile.bannerUrl && bannerFailed !== profile.bannerUrl ? profile.bannerUrl : null;
  const counts: readonly (readonly [string, number])[] = [
    ["Followers", profile.followerCount],
    ["Following", profile.followingCount],
    ["Playlists", profile.playlistCount],
  ];
  return (
    <header
      // Under a banner the header is a dark surface in either theme; over its tint it follows the theme.
      data-on-media={banner ? "" : undefined}
      data-testid="profile-header"
      className="qvn-profile-header relative overflow-hidden px-8 pb-8 pt-16"
      style={{ "--qvn-header-tint": tintTriple(tint) } as CSSProperties}
    >
      {banner && (
        <div aria-hidden className="absolute inset-x-0 top-0 h-64">
          <img
            src={resolveArtworkUrl(banner, 1500)}
            alt=""
            onError={() => setBannerFailed(banner)}
            className="size-full object-cover [mask-image:linear-gradient(180deg,black_40%,transparent)]"
          />
          <div className="absolute inset-0 bg-gradient-to-b from-black/20 to-black/60" />
        </div>
      )}
      <div className="relative flex items-end gap-6">
        <Avatar
          url={profile.avatarUrl}
          width={512}
          className="size-48 shrink-0 bg-highlight shadow-2xl"
          fallback={<User aria-hidden className="size-20 text-fg-muted" />}
        />
        <div className="flex min-w-0 flex-col gap-2">
          <p className="flex items-center gap-2 text-sm font-medium">
            Profile
            {profile.isVerified && (
              <span role="img" aria-label="Verified">
                <BadgeCheck aria-hidden className="size-5 text-info" />
              </span>
            )}
            {profile.followsViewer && (
              <span className="rounded-full bg-ink/15 px-2 py-0.5 text-xs font-semibold">Follows you</span>
            )}
          </p>
          <h1 className="truncate text-5xl font-black tracking-tight">{profile.displayName}</h1>
          <p className="text-sm text-fg/80">@{profile.handle}</p>
          {profile.bio !== null && profile.bio !== "" && (
            <p data-testid="profile-bio" className="max-w-2xl whitespace-pre-line text-sm text-fg/80">
              {profile.bio}
            </p>
          )}
          <dl className="flex flex-wrap gap-4 text-sm">
            {counts.map(([label, value]) => (
              <div key={label} className="flex gap-1">
                <dt className="order-2 text-fg/70">{label}</dt>
                <dd className="order-1 font-bold">{compactCount(value)}</dd>
              </div>
            ))}
          </dl>
          {!profile.isOwner && profile.canFollow && (
            <FollowButton
              // Another person: the button starts afresh (a relation answered anew keeps it, and its focus).
              key={profile.userId}
              targetUserId={profile.userId}
              name={profile.displayName}
              initialIsFollowing={profile.isFollowing}
            />
          )}
        </div>
      </div>
    </header>
  );
}

function ProfileSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="px-8 py-4">
      <h2 className="mb-3 text-2xl font-bold">{title}</h2>
      {children}
    </section>
  );
}

const CARD_GRID = "grid grid-cols-[repeat(auto-fill,minmax(170px,1fr))] gap-2";

export function ProfileScreen() {
  const { handle = "" } = useParams();
  const query = useQuery(profileQuery(handle));
  const profile = query.data;
  const tracks = profile ? toTracks(profile.topTracks) : [];
  useScreenTitle(profile?.displayName);

  return (
    <section data-screen="ProfileScreen" className="pb-16">
      <LoadState {...queryFrame(query)}>
        {profile && (
          <>
            <ProfileHeader profile={profile} />
            {tracks.length > 0 && (
              <ProfileSection title="Top tracks">
                <EntityTrackList tracks={tracks} variant="track" contextLabel={`${profile.displayName} top tracks`} />
              </ProfileSection>
            )}
            {profile.topArtists.length > 0 && (
              <ProfileSection title="Top artists">
                <div className={CARD_GRID}>
                  {profile.topArtists.map((artist) => (
                    <div key={artist.id}>
                      <EntityCard
                        kind="artist"
                        entityId={artist.id}
                        href={entityPath("artist", artist.id)}
                        title={artist.name}
                        subtitle="Artist"
                        artworkUrl={artist.imageUrl}
                        shape="circle"
                      />
                    </div>
                  ))}
                </div>
              </ProfileSection>
            )}
            {profile.playlists.length > 0 && (
              <ProfileSection title="Playlists">
                <div className={CARD_GRID}>
                  {profile.playlists.map((playlist) => (
                    <div key={playlist.id}>
                      <EntityCard
                        kind="playlist"
                        entityId={playlist.id}
                        href={entityPath("playlist", playlist.id)}
                        title={playlist.name}
                        subtitle={`${playlist.trackCount} songs`}
                        artworkUrl={playlist.artworkUrl}
                      />
                    </div>
                  ))}
                </div>
              </ProfileSection>
            )}
          </>
        )}
      </LoadState>
    </section>
  );
}
