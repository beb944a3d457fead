/*
 * Checks how release versions compare and how a fetched update manifest becomes a check result.
 * CompareVersions is driven by a table of version pairs. ReadManifest gets a connection flag, an
 * HTTP status and a body, each measured against installed version 0.7.1. Each case also reads the
 * last checked asset, which persists between calls, so it is reset before every case.
 */
#include "Updates/SorvanixUpdater.h"

#include <gtest/gtest.h>

using namespace SorvanixUpdater;

namespace
{
	TEST(CompareVersionsTest, ThreeNumbersDecide)
	{
		const struct
		{
			const TCHAR* A;
			const TCHAR* B;
			// Sign of A against B: 1 newer, 0 equal, -1 older.
			int32 Expected;
		} Cases[] = {
			{TEXT("v0.8.0-beta"), TEXT("0.7.1"), 1},
			{TEXT("0.7.1.9"), TEXT("0.7.1"), 0},
			{TEXT("1.2.0"), TEXT("1.2"), 0},
			{TEXT("1.10.0"), TEXT("1.9.9"), 1},
			{TEXT("0.0.1"), TEXT(""), 1},
			{TEXT(" V2.0 "), TEXT("10rc"), -1},
			{TEXT("1..2"), TEXT("1.2.0"), 0},
		};
		for (const auto& Case : Cases)
		{
			EXPECT_EQ(CompareVersions(Case.A, Case.B), Case.Expected) << TCHAR_TO_UTF8(Case.A) << " vs " << TCHAR_TO_UTF8(Case.B);
		}
	}

	// 64 characters, the length of a hex SHA-256 digest.
	const FString Sha = FString::ChrN(64, TEXT('a'));

	// One asset entry of the manifest's latest.assets array, with a fixed size of 12.
	FString Asset(const TCHAR* Engine, const TCHAR* Platform, const FString& Url, const FString& Digest)
	{
		return FString::Printf(TEXT("{\"engine\":\"%s\",\"platform\":\"%s\",\"url\":\"%s\",\"size\":12,\"sha256\":\"%s\"}"), Engine, Platform, *Url,
			*Digest);
	}

	TEST(ReadManifestTest, ErrorsAndTheAssetThatMatches)
	{
		const FString Release = GetReleaseServiceUrl();
		const FString Good = Release + TEXT("/releases/u.zip");
		const struct
		{
			const char* Name;
			bool bConnected;
			int32 Status;
			FString Body;
			const TCHAR* Error;
			bool bUpdate;
			// Empty when no asset is chosen.
			FString Url;
		} Cases[] = {
			{"no reply", false, 0, TEXT(""), TEXT("Network error fetching update manifest."), false, TEXT("")},
			{"status", true, 404, TEXT("{}"), TEXT("Manifest HTTP 404."), false, TEXT("")},
			{"not json", true, 200, TEXT("<html>"), TEXT("Manifest JSON parse failed."), false, TEXT("")},
			{"no latest", true, 200, TEXT("{}"), TEXT("Manifest missing 'latest' field."), false, TEXT("")},
			{"no version", true, 200, TEXT("{\"latest\":{\"notes\":\"n\"}}"), TEXT("Manifest 'latest.version' missing."), false, TEXT("")},
			{"not newer", true, 200, TEXT("{\"latest\":{\"version\":\"0.7.1\",\"assets\":[") + Asset(TEXT("5.6"), TEXT("Linux"), Good, Sha) + TEXT("]}}"),
				TEXT(""), false, TEXT("")},
			{"linux asset for this engine, lower case", true, 200,
				TEXT("{\"latest\":{\"version\":\"0.8.0\",\"assets\":[") + Asset(TEXT("5.5"), TEXT("Linux"), Release + TEXT("/releases/old.zip"), Sha)
					+ TEXT(",") + Asset(TEXT("5.6"), TEXT("Win64"), Release + TEXT("/releases/w.zip"), Sha) + TEXT(",")
					+ Asset(TEXT("5.6"), TEXT("linux"), Good, Sha) + TEXT("]}}"),
				TEXT(""), true, Good},
			{"asset without sha256", true, 200, TEXT("{\"latest\":{\"version\":\"0.8.0\",\"assets\":[") + Asset(TEXT("5.6"), TEXT("Linux"), Good, TEXT("")) + TEXT("]}}"),
				TEXT(""), true, TEXT("")},
			{"asset on a host not allowed", true, 200,
				TEXT("{\"latest\":{\"version\":\"0.8.0\",\"assets\":[") + Asset(TEXT("5.6"), TEXT("Linux"), TEXT("https://elsewhere.invalid/u.zip"), Sha) + TEXT("]}}"),
				TEXT(""), true, TEXT("")},
			{"plain http to a remote host", true, 200,
				TEXT("{\"latest\":{\"version\":\"0.8.0\",\"assets\":[") + Asset(TEXT("5.6"), TEXT("Linux"), TEXT("http://releases.sorvan.invalid/u.zip"), Sha) + TEXT("]}}"),
				TEXT(""), true, TEXT("")},
		};
		// The newer-version cases without an allowed, digested asset still report an update, but
		// with no URL and no matching asset.
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			// Clears the remembered asset so a previous case's match cannot leak into this one.
			ForgetLastCheckedAsset();
			const FUpdateCheckResult Result = ReadManifest(Case.bConnected, Case.Status, Case.Body, TEXT("0.7.1"));
			EXPECT_TEXT_EQ(Result.Error, FString(Case.Error));
			EXPECT_EQ(Result.bHasUpdate, Case.bUpdate);
			EXPECT_TEXT_EQ(Result.Url, Case.Url);
			// A matching asset is reported exactly when a URL is chosen.
			EXPECT_EQ(Result.bHasMatchingAsset, !Case.Url.IsEmpty());
			EXPECT_TEXT_EQ(GetLastCheckedAsset().Url, Case.Url);
		}
	}
}
