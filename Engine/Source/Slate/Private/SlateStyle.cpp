/*
 * Implements a named style set that maps property names to brushes, colours, fonts, floats,
 * margins and widget styles. It also provides a process-wide registry of style sets keyed by name,
 * icons that resolve their brushes through that registry, and the built-in editor style. Every
 * lookup joins a name with an optional suffix before searching, and falls back to a default when
 * the key is absent. Only missing brushes and widget styles are logged. The registry keeps raw
 * pointers, so a registered set must outlive its registration.
 */
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"
#include "Textures/SlateIcon.h"

#include "Logging/LogMacros.h"
#include "Misc/Paths.h"

DEFINE_LOG_CATEGORY_STATIC(LogSlateStyle, Log, All);

// These are compared with a widget style's GetTypeName in GetWidgetStyleInternal, so a request for
// one style type rejects an entry of another type.
const FName FButtonStyle::TypeName(TEXT("FButtonStyle"));
const FName FTextBlockStyle::TypeName(TEXT("FTextBlockStyle"));
const FName FCheckBoxStyle::TypeName(TEXT("FCheckBoxStyle"));
const FName FEditableTextBoxStyle::TypeName(TEXT("FEditableTextBoxStyle"));

namespace
{
	// Appends the specifier to the name, e.g. "Icons.Help" with ".Small" gives "Icons.Help.Small".
	// A null specifier returns the name unchanged. A new FName is built on every call that has a
	// specifier.
	FName Join(const FName PropertyName, const ANSICHAR* Specifier)
	{
		if (Specifier == nullptr)
		{
			return PropertyName;
		}
		return FName(PropertyName.ToString() + FString(Specifier));
	}

	// Returns a copy of the mapped value, or Default when the name is absent.
	template <typename ValueType>
	ValueType FindOr(const TMap<FName, ValueType>& Map, const FName Name, const ValueType& Default)
	{
		const ValueType* Found = Map.Find(Name);
		return Found != nullptr ? *Found : Default;
	}

	// Holds non-owning pointers; the map never deletes a style set.
	TMap<FName, const ISlateStyle*>& RegisteredStyles()
	{
		static TMap<FName, const ISlateStyle*> Styles;
		return Styles;
	}
}

FSlateStyleSet::FSlateStyleSet(const FName& InStyleSetName)
	: StyleSetName(InStyleSetName)
{
}

FSlateStyleSet::~FSlateStyleSet() = default;

FString FSlateStyleSet::RootToContentDir(const FString& RelativePath, const TCHAR* Extension) const
{
	// Joins with FString's path operator, then appends the extension verbatim, dot included. For
	// example, ("Graph/DiffHighlight", ".png") gives the content root, "/Graph/DiffHighlight",
	// then ".png".
	return (ContentRootDir / RelativePath) + (Extension != nullptr ? Extension : TEXT(""));
}

FString FSlateStyleSet::RootToCoreContentDir(const FString& RelativePath, const TCHAR* Extension) const
{
	return (CoreContentRootDir / RelativePath) + (Extension != nullptr ? Extension : TEXT(""));
}

void FSlateStyleSet::Set(const FName PropertyName, FSlateBrush* InBrush)
{
	// The set takes ownership of the raw brush through a shared pointer. Add replaces any earlier
	// entry of the same name, dropping this set's reference to the old brush.
	Brushes.Add(PropertyName, TSharedPtr<FSlateBrush>(InBrush));
}

void FSlateStyleSet::Set(const FName PropertyName, const FSlateColor& InColor)
{
	// As with brushes, a later Set with the same name overwrites the earlier value.
	Colors.Add(PropertyName, InColor);
}

void FSlateStyleSet::Set(const FName PropertyName, const FSlateFontInfo& InFont)
{
	Fonts.Add(PropertyName, InFont);
}

void FSlateStyleSet::Set(const FName PropertyName, float InValue)
{
	Floats.Add(PropertyName, InValue);
}

void FSlateStyleSet::Set(const FName PropertyName, const FMargin& InMargin)
{
	Margins.Add(PropertyName, InMargin);
}

const FSlateBrush* FSlateStyleSet::GetNoBrush()
{
	// One static empty brush, shared by all sets, is returned for missing lookups, so GetBrush
	// never returns null.
	static const FSlateBrush NoBrush;
	return &NoBrush;
}

const FSlateBrush* FSlateStyleSet::GetBrush(const FName PropertyName, const ANSICHAR* Specifier) const
{
	// A missing brush is logged under its joined name and answered with the shared empty brush.
	const FSlateBrush* Found = GetOptionalBrush(PropertyName, Specifier, nullptr);
	if (Found == nullptr)
	{
		UE_LOG(LogSlateStyle, Warning, TEXT("Style set %s has no brush %s"), *StyleSetName.ToString(), *Join(PropertyName, Specifier).ToString());
		return GetNoBrush();
	}
	return Found;
}

const FSlateBrush* FSlateStyleSet::GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier, const FSlateBrush* const DefaultBrush) const
{
	// Unlike GetBrush, this lookup is silent, and it returns null when it misses and DefaultBrush
	// is null.
	const TSharedPtr<FSlateBrush>* Found = Brushes.Find(Join(PropertyName, Specifier));
	return Found != nullptr ? Found->Get() : DefaultBrush;
}

FSlateColor FSlateStyleSet::GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier) const
{
	// A missing colour comes back as opaque white.
	return FindOr(Colors, Join(PropertyName, Specifier), FSlateColor(1.0f, 1.0f, 1.0f, 1.0f));
}

FSlateFontInfo FSlateStyleSet::GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier) const
{
	return FindOr(Fonts, Join(PropertyName, Specifier), FSlateFontInfo());
}

float FSlateStyleSet::GetFloat(const FName PropertyName, const ANSICHAR* Specifier) const
{
	// A missing float comes back as 0.
	return FindOr(Floats, Join(PropertyName, Specifier), 0.0f);
}

FMargin FSlateStyleSet::GetMargin(const FName PropertyName, const ANSICHAR* Specifier) const
{
	return FindOr(Margins, Join(PropertyName, Specifier), FMargin());
}

void FSlateStyleSet::GetResources(TArray<const FSlateBrush*>& OutResources) const
{
	// Appends without clearing OutResources, so callers can gather brushes across several sets.
	// The pointers stay owned by this set.
	for (const auto& Pair : Brushes)
	{
		OutResources.Add(Pair.Value.Get());
	}
}

const FSlateWidgetStyle* FSlateStyleSet::GetWidgetStyleInternal(const FName DesiredTypeName, const FName StyleName, const ANSICHAR* Specifier) const
{
	const TSharedPtr<FSlateWidgetStyle>* Found = WidgetStyles.Find(Join(StyleName, Specifier));
	// An entry of another type is treated like a missing one: it is logged and null is returned.
	if (Found == nullptr || (*Found)->GetTypeName() != DesiredTypeName)
	{
		UE_LOG(LogSlateStyle, Warning, TEXT("Style set %s has no %s named %s"), *StyleSetName.ToString(), *DesiredTypeName.ToString(), *Join(StyleName, Specifier).ToString());
		return nullptr;
	}
	return Found->Get();
}

bool FSlateStyleRegistry::RegisterSlateStyle(const ISlateStyle& InSlateStyle)
{
	// The first set registered under a name wins; later sets with the same name are refused.
	if (RegisteredStyles().Contains(InSlateStyle.GetStyleSetName()))
	{
		UE_LOG(LogSlateStyle, Warning, TEXT("A style set named %s is already registered"), *InSlateStyle.GetStyleSetName().ToString());
		return false;
	}
	RegisteredStyles().Add(InSlateStyle.GetStyleSetName(), &InSlateStyle);
	return true;
}

bool FSlateStyleRegistry::UnRegisterSlateStyle(const ISlateStyle& InSlateStyle)
{
	const ISlateStyle* const* Found = RegisteredStyles().Find(InSlateStyle.GetStyleSetName());
	// Removal by reference succeeds only when the registered pointer is this exact object, so
	// another set that shares the name cannot remove it.
	if (Found == nullptr || *Found != &InSlateStyle)
	{
		return false;
	}
	return RegisteredStyles().Remove(InSlateStyle.GetStyleSetName()) > 0;
}

bool FSlateStyleRegistry::UnRegisterSlateStyle(const FName StyleSetName)
{
	// Removal by name drops whatever set is registered under it.
	return RegisteredStyles().Remove(StyleSetName) > 0;
}

const ISlateStyle* FSlateStyleRegistry::FindSlateStyle(const FName& InSlateStyleName)
{
	// The app style is answered directly, without registration. A registered set with the same
	// name would be shadowed.
	if (InSlateStyleName == FAppStyle::GetAppStyleSetName())
	{
		return &FAppStyle::Get();
	}
	// FindRef yields null for unknown names.
	return RegisteredStyles().FindRef(InSlateStyleName);
}

void FSlateStyleRegistry::GetAllResources(TArray<const FSlateBrush*>& OutResources)
{
	// Covers registered sets only; the directly answered app style is not included unless it was
	// registered.
	for (const auto& Pair : RegisteredStyles())
	{
		Pair.Value->GetResources(OutResources);
	}
}

// The small name is derived by appending ".Small", e.g. "Icons.Help" becomes "Icons.Help.Small".
FSlateIcon::FSlateIcon(const FName InStyleSetName, const FName InStyleName)
	: StyleSetName(InStyleSetName)
	, StyleName(InStyleName)
	, SmallStyleName(FName(InStyleName.ToString() + TEXT(".Small")))
	, bIsSet(true)
{
}

FSlateIcon::FSlateIcon(const FName InStyleSetName, const FName InStyleName, const FName InSmallStyleName)
	: StyleSetName(InStyleSetName)
	, StyleName(InStyleName)
	, SmallStyleName(InSmallStyleName)
	, bIsSet(true)
{
}

const ISlateStyle* FSlateIcon::GetStyleSet() const
{
	// An unset icon resolves no style. The registry is queried on every call, so an icon created
	// before its set was registered resolves once the set is registered.
	return bIsSet ? FSlateStyleRegistry::FindSlateStyle(StyleSetName) : nullptr;
}

const FSlateBrush* FSlateIcon::GetIcon() const
{
	const ISlateStyle* Style = GetStyleSet();
	return Style != nullptr ? Style->GetOptionalBrush(StyleName) : nullptr;
}

const FSlateBrush* FSlateIcon::GetSmallIcon() const
{
	const ISlateStyle* Style = GetStyleSet();
	// Falls back to the full-size brush when the small one is missing.
	return Style != nullptr ? Style->GetOptionalBrush(SmallStyleName, nullptr, GetIcon()) : nullptr;
}

namespace
{
	// Name is both the brush name and the image file stem; Size is used for both width and height.
	struct FAppBrushDefinition
	{
		const TCHAR* Name;
		double Size;
	};

	// The brushes editor widgets of this project name; their image files live under the engine's Slate content.
	const FAppBrushDefinition AppBrushes[] = {
		{TEXT("ToolPanel.GroupBorder"), 32.0},
		{TEXT("GenericWhiteBox"), 16.0},
		{TEXT("Icons.Help"), 16.0},
		{TEXT("Icons.Settings"), 16.0},
		{TEXT("Icons.Warning"), 16.0},
		{TEXT("Icons.Info"), 16.0},
		{TEXT("Icons.Error"), 16.0},
		{TEXT("Icons.SuccessWithColor"), 16.0},
		{TEXT("GraphEditor.StraightenConnections"), 20.0},
		{TEXT("NotificationList.SuccessImage"), 16.0},
		{TEXT("NotificationList.FailImage"), 16.0},
	};

	class FAppStyleSet : public FSlateStyleSet
	{
	public:
		// The name passed here must equal GetAppStyleSetName for FindSlateStyle to answer with
		// this set.
		FAppStyleSet()
			: FSlateStyleSet(FName(TEXT("EditorStyle")))
		{
			SetContentRoot(FPaths::EngineContentDir() / TEXT("Editor/Slate"));
			SetCoreContentRoot(FPaths::EngineContentDir() / TEXT("Slate"));
			for (const FAppBrushDefinition& Brush : AppBrushes)
			{
				// For example, {"Icons.Help", 16} becomes the core root,
				// "/AppStyle/Icons.Help.png", drawn at 16 by 16.
				Set(FName(Brush.Name), new FSlateImageBrush(RootToCoreContentDir(FString(TEXT("AppStyle")) / Brush.Name, TEXT(".png")), FVector2D(Brush.Size, Brush.Size)));
			}
			// The three button styles get the same padding, each stored under its own name.
			for (const TCHAR* ButtonName : {TEXT("Button"), TEXT("SimpleButton"), TEXT("PrimaryButton")})
			{
				FButtonStyle Style;
				Style.NormalPadding = FMargin(4.0f, 2.0f);
				Set(FName(ButtonName), Style);
			}
			// The halo the change review draws around the nodes a run added or changed.
			Set(FName(TEXT("Graph.Node.DiffHighlight")), new FSlateBoxBrush(RootToContentDir(TEXT("Graph/DiffHighlight"), TEXT(".png")), FMargin(8.0f / 32.0f)));
			FTextBlockStyle NormalText;
			// Regular typeface at size 10, coloured with the inherited foreground.
			NormalText.Font = FCoreStyle::GetDefaultFontStyle(FName(TEXT("Regular")), 10.0f);
			NormalText.ColorAndOpacity = FSlateColor::UseForeground();
			Set(FName(TEXT("NormalText")), NormalText);
			Set(FName(TEXT("Colors.Foreground")), FSlateColor(0.75f, 0.75f, 0.75f, 1.0f));
			Set(FName(TEXT("Colors.ForegroundHover")), FSlateColor(1.0f, 1.0f, 1.0f, 1.0f));
		}
	};
}

const ISlateStyle& FAppStyle::Get()
{
	// Built on the first call and kept until the program exits.
	static const FAppStyleSet Instance;
	return Instance;
}

FName FAppStyle::GetAppStyleSetName()
{
	return FName(TEXT("EditorStyle"));
}

FSlateFontInfo FCoreStyle::GetDefaultFontStyle(const FName InTypefaceFontName, const float InSize)
{
	return FSlateFontInfo(InTypefaceFontName, InSize);
}
